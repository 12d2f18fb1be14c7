/*
 * Builds the signed checkout request and checks signed confirmations for one merchant. Both
 * directions go through sign(), so the order of the fields passed to it is part of the protocol: a
 * swapped or added field gives another signature. Nothing is kept between the two calls except the
 * settings, so a confirmation is tied to its checkout only by the reference it carries.
 */
#include "payfast_gateway.h"

#include "http/blocking_post.h"
#include "payments/sms_catalogue.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>

#include <cmath>

#include <sodium.h>

namespace tovik::service {

QString PayFastGateway::sign(const QString& secret, const QStringList& fields)
{
    return QString::fromLatin1(QMessageAuthenticationCode::hash(fields.join(QLatin1Char('|')).toUtf8(), secret.toUtf8(),
                                                                QCryptographicHash::Sha256)
                                   .toHex());
}

std::optional<QString> PayFastGateway::startCheckout(const CheckoutRequest& r, QString* error)
{
    // The same text goes into the body and the signature. Formatting it twice in different ways,
    // such as "750" and "750.00", would break the match.
    const QString amount = centsText(r.amountCents);
    QJsonObject body{{QStringLiteral("merchant_id"), m_settings.merchantId},
                     {QStringLiteral("reference"), r.reference},
                     {QStringLiteral("amount"), amount},
                     {QStringLiteral("currency"), r.currency},
                     {QStringLiteral("description"), r.description},
                     {QStringLiteral("notify_url"), m_settings.notifyUrl.toString()}};
    body.insert(QStringLiteral("signature"),
                sign(m_settings.secret, {m_settings.merchantId, r.reference, amount, r.currency}));
    const PostResult answer = blockingPost(m_settings.apiUrl, QJsonDocument(body).toJson(QJsonDocument::Compact),
                                           "application/json", {}, m_timeoutMs);
    if (!answer.error.isEmpty()) {
        *error = answer.error;
        return std::nullopt;
    }
    const QUrl checkout(QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("checkout_url")).toString());
    // A body that is not JSON or lacks the member gives an empty URL, which is not valid and so
    // fails here, even with status 200. The first 200 bytes of the answer go into the reason.
    if (answer.status < 200 || answer.status >= 300 || !checkout.isValid()
        || (checkout.scheme() != QLatin1String("https") && checkout.scheme() != QLatin1String("http"))) {
        *error = QStringLiteral("status %1: %2").arg(answer.status).arg(QString::fromUtf8(answer.body.left(200)));
        return std::nullopt;
    }
    return checkout.toString();
}

std::optional<PaymentGateway::Confirmation> PayFastGateway::readConfirmation(const QJsonObject& m)
{
    const auto text = [&](const char* key) { return m.value(QLatin1String(key)).toString(); };
    const QString expected = sign(m_settings.secret, {text("merchant_id"), text("reference"), text("amount"),
                                                      text("currency"), text("status"), text("transaction_id")});
    // Lower case matches the output of toHex(), so a signature sent in upper-case hex is accepted
    // too.
    const QByteArray given = text("signature").toLatin1().toLower();
    const QByteArray want = expected.toLatin1();
    // The sizes are compared first because sodium_memcmp reads want.size() bytes from both sides.
    // Its time does not depend on where the first difference is.
    if (given.size() != want.size() || sodium_memcmp(given.constData(), want.constData(), size_t(want.size())) != 0
        || text("merchant_id") != m_settings.merchantId)
        return std::nullopt;
    bool ok = false;
    const double amount = text("amount").toDouble(&ok);
    if (!ok || !std::isfinite(amount))
        return std::nullopt;
    Confirmation c;
    c.reference = text("reference");
    // Rounding matters, since a decimal fraction is rarely exact in a double: 19.99 * 100 can land
    // just below 1999, and cutting it off would lose a cent.
    c.amountCents = std::llround(amount * 100);
    c.currency = text("currency");
    c.paid = text("status") == QLatin1String("paid");
    c.transactionId = text("transaction_id");
    c.note = c.paid ? QString() : text("message").left(300);
    return c;
}

} // namespace tovik::service
