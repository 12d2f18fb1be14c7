#pragma once

#include "api/router.h"
#include "service_context.h"

namespace tovik::service {

// Answers that need no account: the protocol version with the service time (and, for a signed-in
// till, the shop's tills whose clocks are wrong), the legal texts.
class InfoController {
public:
    static constexpr int apiVersion = 8;
    // A till clock further off than this is named to the shop's other tills, for a day.
    static constexpr qint64 clockToleranceMs = 2 * 60 * 1000;
    static constexpr qint64 clockSeenWithinMs = 24 * 3600 * 1000;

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
