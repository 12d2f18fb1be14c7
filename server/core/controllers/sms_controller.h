#pragma once

#include "api/router.h"
#include "service_context.h"

namespace tovik::service {

class SmsGateway;
class SmsStore;

// Paid SMS: "sms/send" takes the account's credits and hands the message to the gateway.
class SmsController {
public:
    static constexpr int maxLength = 640; // code points, as the till's composer allows

    SmsController(ServiceContext context, SmsStore& store, SmsGateway& gateway)
        : m_ctx(context), m_store(store), m_gateway(gateway)
    {
    }
    void addRoutes(Router& router);

    QJsonObject send(const ApiRequest& request);

private:
    ServiceContext m_ctx;
    SmsStore& m_store;
    SmsGateway& m_gateway;
};

} // namespace tovik::service
