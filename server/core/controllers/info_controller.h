#pragma once

#include "api/router.h"
#include "service_context.h"

namespace tovik::service {

// Answers that need no account: the protocol version with the service time, the legal texts.
class InfoController {
public:
    static constexpr int apiVersion = 8;

    explicit InfoController(ServiceContext context) : m_ctx(context) {}
    void addRoutes(Router& router);

    QJsonObject ping(const ApiRequest& request);
    QJsonObject legal(const ApiRequest& request);

    // Null when the file is fine, else why not (checked once at start-up).
    static QString checkLegalFile(const QString& path);

private:
    ServiceContext m_ctx;
};

} // namespace tovik::service
