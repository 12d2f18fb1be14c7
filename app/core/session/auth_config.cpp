/*
 * Reads on/off flags out of the answer's "otp" object; a missing or non-object "otp" becomes an
 * empty object, which leaves them all off.
 */
#include "core/session/auth_config.h"

namespace tovik {

AuthConfig AuthConfig::fromJson(const QJsonObject& answer)
{
    const QJsonObject otp = answer.value(QStringLiteral("otp")).toObject();
    const auto on = [&otp](const char* key) { return otp.value(QLatin1String(key)) == QJsonValue(true); };
    AuthConfig c;
    c.registration = on("registration");
    c.newDevice = on("new_device");
    c.loginOtp = on("login_otp");
    c.resetSms = on("reset_sms");
    c.resetEmail = on("reset_email");
    return c;
}

} // namespace tovik
