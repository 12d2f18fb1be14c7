#pragma once

#include "service_context.h"
#include "store/service_db.h"

#include <QJsonObject>

namespace tovik::service {

// The answers that carry an account: the user record, the plan and a new session.
class SignIn {
public:
    static QJsonObject user(const DbRow& account);
    static QJsonObject plan(const DbRow& account);
    // Opens a session for the device and answers "token", "user" and "plan".
    static QJsonObject open(ServiceContext& ctx, qint64 accountId, const QString& deviceUid, const QString& deviceName);
};

} // namespace tovik::service
