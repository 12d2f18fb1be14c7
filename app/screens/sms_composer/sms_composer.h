#pragma once

#include <QString>
#include <QtGlobal>

class QWidget;

namespace tovik {

class Session;

// Opens the SMS composer for a message of `kind` ("credit_reminder", "supplier_order") to
// `phone`, pre-filled with `text`; true when a message was sent. A blank phone opens nothing
// and says so.
// "SMS sent. 4 credits left." after a send that left `balance`.
QString smsSentText(qint64 balance);

bool showSmsComposer(Session& session, QWidget* context, const QString& kind, const QString& phone, const QString& text,
                     const QString& title);

} // namespace tovik
