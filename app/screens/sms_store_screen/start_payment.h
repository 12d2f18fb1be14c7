#pragma once

#include <QJsonObject>
#include <QString>

class QWidget;

namespace tovik {

class Session;

// Pays for `body` ({"sms_package_id": ...}): online through PayFast when `payfast` (after a
// choice between online and a manual request), else by a manual request. True when an online
// payment was confirmed; manual requests are confirmed later by the service's operator.
bool startPayment(Session& session, QWidget* context, const QString& priceText, const QJsonObject& body, bool payfast,
                  const QString& title);
// The manual path; always false.
bool manualPayment(Session& session, QWidget* context, const QString& priceText, const QJsonObject& body,
                   const QString& title);
// "Request received" with the answer's reference, amount and note.
void requestSent(QWidget* context, const QJsonObject& answer);
// The text of that dialog.
QString requestSentText(const QJsonObject& answer);

} // namespace tovik
