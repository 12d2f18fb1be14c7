#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace tovik::service {

struct PostResult {
    int status = 0;
    QByteArray body;
    QString error; // set when no answer came: refused, TLS, time-out
};

// One outgoing HTTP POST for a controller that must know the answer before it answers its own
// caller (an SMS provider, a payment gateway). The exchange runs on a Qt thread of its own
// with its own event loop; the calling thread only waits for it.
PostResult blockingPost(const QUrl& url, const QByteArray& body, const QByteArray& contentType,
                        const QList<QPair<QByteArray, QByteArray>>& headers, int timeoutMs);

} // namespace tovik::service
