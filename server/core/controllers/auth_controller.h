/*
 * Declares the handlers under auth/ and otp/, which addRoutes binds to a Router. login,
 * registerAccount, loginOtp and forgot can answer with a pending code request; loginVerify,
 * registerVerify and reset complete one, and resend works on it in between.
 */
#pragma once

#include "api/router.h"
#include "service_context.h"

namespace tovik::service {

// Registration, sign-in (password, new-device code, SMS code), codes and password reset.
class AuthController {
public:
    explicit AuthController(ServiceContext context) : m_ctx(context) {}
    void addRoutes(Router& router);

    QJsonObject config(const ApiRequest& request);
    QJsonObject login(const ApiRequest& request);
    QJsonObject registerAccount(const ApiRequest& request);
    QJsonObject loginVerify(const ApiRequest& request);
    QJsonObject registerVerify(const ApiRequest& request);
    QJsonObject loginOtp(const ApiRequest& request);
    QJsonObject resend(const ApiRequest& request);
    QJsonObject forgot(const ApiRequest& request);
    QJsonObject reset(const ApiRequest& request);
    QJsonObject logout(const ApiRequest& request);

private:
    QString _phone(const ApiRequest& request) const;
    QString _deviceUid(const ApiRequest& request) const;

    ServiceContext m_ctx;
};

} // namespace tovik::service
