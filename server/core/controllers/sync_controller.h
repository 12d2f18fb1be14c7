#pragma once

#include "api/router.h"
#include "service_context.h"

namespace tovik::service {

// Rows between the devices of one account: push stores, pull pages through the change order.
class SyncController {
public:
    static const QStringList tables;
    static const QStringList mergeable;   // kept when the stored row is newer
    static constexpr int pageSize = 1000; // rows per table and pull
    // Rows per table and pull looked at, the puller's own included.
    static constexpr int scanLimit = 10'000;

    explicit SyncController(ServiceContext context) : m_ctx(context) {}
    void addRoutes(Router& router);

    QJsonObject push(const ApiRequest& request);
    // The answer's JSON text, the stored rows spliced in as they are.
    QByteArray pull(const ApiRequest& request);

private:
    ServiceContext m_ctx;
};

} // namespace tovik::service
