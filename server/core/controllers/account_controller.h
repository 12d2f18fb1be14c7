/*
 * Declares the handlers behind the account routes: addRoutes hands them to the Router, which calls
 * them for signed-in requests, and they reach the stores and the code service through m_ctx.
 */
#pragma once

#include "api/router.h"
#include "service_context.h"

namespace tovik::service {

// The signed-in account: its record, recovery e-mail and deletion.
class AccountController {
public:
    explicit AccountController(ServiceContext context) : m_ctx(context) {}
    void addRoutes(Router& router);

    QJsonObject me(const ApiRequest& request);
    QJsonObject setEmail(const ApiRequest& request);
    QJsonObject verifyEmail(const ApiRequest& request);
    QJsonObject deleteAccount(const ApiRequest& request);

private:
    void _checkPassword(const ApiRequest& request);

    ServiceContext m_ctx;
};

} // namespace tovik::service
