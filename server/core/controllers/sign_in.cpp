/*
 * Turns an account row into the JSON answers a client gets after signing in. Opening a session
 * reads the account, records the device and the session, then reuses the user and plan builders on
 * the row it read, so every sign-in answer has the same shape.
 */
#include "sign_in.h"

#include "security/secrets.h"
#include "store/account_store.h"

#include <QDateTime>

namespace tovik::service {

QJsonObject SignIn::user(const DbRow& a)
{
    return {{QStringLiteral("id"), a.value(QStringLiteral("id")).toLongLong()},
            {QStringLiteral("name"), a.value(QStringLiteral("name")).toString()},
            {QStringLiteral("shop_name"), a.value(QStringLiteral("shop_name")).toString()},
            {QStringLiteral("phone"), a.value(QStringLiteral("phone_display")).toString()},
            {QStringLiteral("email"), a.value(QStringLiteral("email")).toString()},
            {QStringLiteral("email_verified"), a.value(QStringLiteral("email_verified")).toInt() == 1}};
}

QJsonObject SignIn::plan(const DbRow& a)
{
    return {{QStringLiteral("name"), QStringLiteral("free")},
            {QStringLiteral("sms_balance"), a.value(QStringLiteral("sms_balance")).toLongLong()}};
}

QJsonObject SignIn::open(ServiceContext& ctx, qint64 accountId, const QString& deviceUid, const QString& deviceName)
{
    const auto account = ctx.accounts.byId(accountId);
    if (!account)
        throw DbFailure("the account vanished during sign-in");
    // The raw token leaves only in this answer. openSession() is handed its digest instead.
    const QString token = Secrets::newToken();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The device mark and the session are committed together and share one time; a throw from
    // either call skips commit().
    ServiceDb::Transaction tx(ctx.db);
    ctx.accounts.markDevice(accountId, deviceUid, now);
    ctx.accounts.openSession(accountId, deviceUid, deviceName.left(200), Secrets::digest(token), now);
    tx.commit();
    return {{QStringLiteral("token"), token},
            {QStringLiteral("user"), user(*account)},
            {QStringLiteral("plan"), plan(*account)}};
}

} // namespace tovik::service
