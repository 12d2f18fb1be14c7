#pragma once

#include "api/router.h"

namespace tovik::service {

// SMS sending, SMS packages and payments: not offered by this service yet.
class SmsController {
public:
    void addRoutes(Router& router);
    QJsonObject notAvailable(const ApiRequest& request);
};

} // namespace tovik::service
