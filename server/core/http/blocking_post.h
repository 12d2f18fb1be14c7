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
// caller (an SMS provider, a payment gateway). It runs on a thread of its own so that the
// service's event loop is never entered again from inside a request.
PostResult blockingPost(const QUrl& url, const QByteArray& body, const QByteArray& contentType,
                        const QList<QPair<QByteArray, QByteArray>>& headers, int timeoutMs);

} // namespace tovik::service
