#pragma once

#include "payment_gateway.h"

#include <QUrl>

namespace tovik::service {

struct PayFastSettings {
    QString merchantId;
    QString secret;
    QUrl apiUrl;    // where checkouts are created
    QUrl notifyUrl; // this service's public "payments/payfast/notify" address
    bool configured() const { return !merchantId.isEmpty() && !secret.isEmpty() && apiUrl.isValid(); }
};

// PayFast behind PaymentGateway. Requests and confirmations carry "signature": the hex
// HMAC-SHA256, under the merchant secret, of their fields joined with "|" in a fixed order:
//   checkout:     merchant_id|reference|amount|currency
//   confirmation: merchant_id|reference|amount|currency|status|transaction_id
// Amounts travel as text with two decimals ("750.00").
class PayFastGateway : public PaymentGateway {
public:
    explicit PayFastGateway(PayFastSettings settings, int timeoutMs = 15000)
        : m_settings(std::move(settings)), m_timeoutMs(timeoutMs)
    {
    }
    std::optional<QString> startCheckout(const CheckoutRequest& request, QString* error) override;
    std::optional<Confirmation> readConfirmation(const QJsonObject& message) override;

    static QString sign(const QString& secret, const QStringList& fields);

private:
    PayFastSettings m_settings;
    int m_timeoutMs;
};

} // namespace tovik::service
