/*
 * Turns a service answer into a shared challenge, where a value given by the caller wins over the
 * answer's, which wins over the struct's default.
 */
#include "core/session/otp_challenge.h"

#include <algorithm>
#include <cmath>

namespace tovik {

std::shared_ptr<OtpChallenge> OtpChallenge::fromJson(const QJsonObject& answer, const std::optional<QString>& purpose,
                                                     const std::optional<QString>& channel)
{
    const QJsonValue id = answer.value(QStringLiteral("request_id"));
    if (!id.isString() || id.toString().isEmpty())
        return nullptr;
    auto c = std::make_shared<OtpChallenge>();
    c->requestId = id.toString();
    if (purpose)
        c->purpose = *purpose;
    else if (const QJsonValue p = answer.value(QStringLiteral("purpose")); p.isString() && !p.toString().isEmpty())
        c->purpose = p.toString();
    c->sentTo = answer.value(QStringLiteral("sent_to")).toString();
    // Dropping the fraction and clamping come before the cast, since converting an out-of-range
    // double to int is undefined: 59.9 gives 59, 1e12 gives 86400 and -5 gives -1. A missing or
    // non-numeric value keeps the default.
    if (const QJsonValue r = answer.value(QStringLiteral("resend_in")); r.isDouble() && std::isfinite(r.toDouble()))
        c->resendIn = static_cast<int>(std::clamp(std::trunc(r.toDouble()), -1.0, 86400.0));
    if (channel)
        c->channel = *channel;
    else if (const QJsonValue ch = answer.value(QStringLiteral("channel")); ch.isString() && !ch.toString().isEmpty())
        c->channel = ch.toString();
    return c;
}

} // namespace tovik
