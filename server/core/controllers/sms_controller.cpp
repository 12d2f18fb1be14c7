/*
 * Sends one paid SMS per request. The input is checked first, then a claim in the store takes the
 * credits, and only a fresh claim reaches the gateway. The gateway's answer settles the claim as
 * sent or refunded, so no path that calls the gateway may skip that step.
 */
#include "sms_controller.h"

#include "api/api_error.h"
#include "api/input_rules.h"
#include "service_config.h"
#include "sms/sms_gateway.h"
#include "sms/sms_parts.h"
#include "store/sms_store.h"

#include <QDateTime>

#include <cstdio>

namespace tovik::service {

namespace {

// A balance of 0 gives the first text; a balance of 1 for a message of 2 parts gives the second.
ApiError noCredits(qint64 balance)
{
    return {402, QStringLiteral("no_sms_credits"),
            balance <= 0 ? QStringLiteral("You have no SMS credits.")
                         : QStringLiteral("Not enough SMS credits for this message.")};
}

ApiError notSent()
{
    return {502, QStringLiteral("sms_failed"), QStringLiteral("The SMS could not be sent. No credits were used.")};
}

} // namespace

void SmsController::addRoutes(Router& router)
{
    router.add("POST", QStringLiteral("sms/send"), Router::Access::SignedIn,
               [this](const ApiRequest& r) { return send(r); });
}

QJsonObject SmsController::send(const ApiRequest& request)
{
    static const QStringList kinds = {QStringLiteral("credit_reminder"), QStringLiteral("supplier_order")};
    SmsRequest r;
    r.accountId = request.accountId;
    r.kind = request.text(QStringLiteral("kind"));
    if (!kinds.contains(r.kind))
        throw ApiError::badInput(QStringLiteral("Unknown kind of message"));
    r.phone = InputRules::normalPhone(request.text(QStringLiteral("phone")), m_ctx.config.countryCode);
    if (r.phone.isEmpty())
        throw ApiError(400, QStringLiteral("invalid_phone"), QStringLiteral("Enter a valid mobile number"));
    r.text = request.text(QStringLiteral("text")).trimmed();
    if (r.text.isEmpty())
        throw ApiError::badInput(QStringLiteral("The message is empty"));
    // Length and parts are both taken from the trimmed text, which is also what the gateway gets,
    // so the charge matches what is sent.
    if (smsLength(r.text) > maxLength)
        throw ApiError::badInput(QStringLiteral("The message is too long"));
    r.requestKey = request.text(QStringLiteral("request_key"));
    if (r.requestKey.size() > 100)
        throw ApiError::badInput(QStringLiteral("Request failed"));
    r.parts = smsParts(r.text);

    // Claiming comes before sending, so a repeated request is recognised here and does not reach
    // the gateway a second time.
    const SmsStore::Claim claim = m_store.claim(r, QDateTime::currentMSecsSinceEpoch());
    switch (claim.outcome) {
    case SmsStore::Claim::Outcome::Short:
        throw noCredits(claim.balance);
    case SmsStore::Claim::Outcome::Seen:
        // The till asked again for a message it already asked for: answer what became of it.
        if (claim.status == QLatin1String("sent"))
            return {{QStringLiteral("balance"), claim.balance}, {QStringLiteral("parts"), r.parts}};
        if (claim.status == QLatin1String("failed"))
            throw notSent();
        // Neither sent nor failed: the first request has not settled its claim yet, so the outcome
        // is unknown.
        throw ApiError(409, QStringLiteral("sms_in_progress"), QStringLiteral("This SMS is still being sent."));
    case SmsStore::Claim::Outcome::Taken:
        break;
    }

    // The reference is built from the claim's id: claim 42 goes out as "tovik-sms-42".
    const SmsGateway::Answer answer = m_gateway.send({r.phone, r.text, QStringLiteral("tovik-sms-%1").arg(claim.id)});
    if (!answer.accepted) {
        std::fprintf(stderr, "sms %lld not sent: %s\n", claim.id, answer.detail.toUtf8().constData());
        // The refund has to come before the throw, because the error text tells the user that no
        // credits were used.
        m_store.refund(claim.id, answer.detail, QDateTime::currentMSecsSinceEpoch());
        throw notSent();
    }
    m_store.markSent(claim.id, QDateTime::currentMSecsSinceEpoch());
    return {{QStringLiteral("balance"), claim.balance}, {QStringLiteral("parts"), r.parts}};
}

} // namespace tovik::service
