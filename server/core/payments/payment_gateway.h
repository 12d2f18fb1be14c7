#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace tovik::service {

struct CheckoutRequest {
    QString reference;
    qint64 amountCents = 0;
    QString currency;
    QString description;
};

// An online payment gateway: starts a checkout for a payment and checks the confirmation the
// gateway sends back before any credits are added.
class PaymentGateway {
public:
    struct Confirmation {
        QString reference;
        qint64 amountCents = 0;
        QString currency;
        bool paid = false;
        QString transactionId;
        QString note; // the gateway's words when not paid
    };

    virtual ~PaymentGateway() = default;
    // The checkout address, or none with the reason (for the operator's log) in *error.
    virtual std::optional<QString> startCheckout(const CheckoutRequest& request, QString* error) = 0;
    // None when the message does not carry this gateway's valid signature.
    virtual std::optional<Confirmation> readConfirmation(const QJsonObject& message) = 0;
};

} // namespace tovik::service
