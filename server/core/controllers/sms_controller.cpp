#include "sms_controller.h"

#include "api/api_error.h"

namespace tovik::service {

void SmsController::addRoutes(Router& router)
{
    auto handler = [this](const ApiRequest& r) { return notAvailable(r); };
    router.add("POST", QStringLiteral("sms/send"), Router::Access::SignedIn, handler);
    router.add("GET", QStringLiteral("sms/packages"), Router::Access::SignedIn, handler);
    router.add("GET", QStringLiteral("payments/accounts"), Router::Access::SignedIn, handler);
    router.add("POST", QStringLiteral("payments/create"), Router::Access::SignedIn, handler);
    router.add("GET", QStringLiteral("payments/status"), Router::Access::SignedIn, handler);
}

QJsonObject SmsController::notAvailable(const ApiRequest&)
{
    throw ApiError(503, QStringLiteral("not_available"),
                   QStringLiteral("SMS is not available right now. Please try again later."));
}

} // namespace tovik::service
