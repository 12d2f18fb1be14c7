#pragma once

#include "api/router.h"
#include "service_context.h"

namespace tovik::service {

class PaymentGateway;
class PaymentStore;

// SMS packages and paying for them: online through the gateway, or by a manual transfer with
// a picture of the receipt that an operator approves ("admin payments").
class PaymentController {
public:
    static constexpr qsizetype maxProofBytes = 3 * 1024 * 1024;

    // `gateway` may be null: online payment is then not offered.
    PaymentController(ServiceContext context, PaymentStore& store, PaymentGateway* gateway)
        : m_ctx(context), m_store(store), m_gateway(gateway)
    {
    }
    void addRoutes(Router& router);

    QJsonObject packages(const ApiRequest& request);
    QJsonObject accounts(const ApiRequest& request);
    QJsonObject create(const ApiRequest& request);
    QJsonObject status(const ApiRequest& request);
    // The gateway's own call: a signed confirmation of one payment.
    QJsonObject confirm(const ApiRequest& request);

    // Where manual-payment pictures are kept: --proof-dir, else beside a SQLite file.
    static QString proofDir(const ServiceConfig& config);

private:
    QJsonObject _manual(const ApiRequest& request, struct NewPayment& payment);

    ServiceContext m_ctx;
    PaymentStore& m_store;
    PaymentGateway* m_gateway;
};

} // namespace tovik::service
