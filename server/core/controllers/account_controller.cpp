/*
 * Serves the routes through which a signed-in account reads and changes itself. The handlers take
 * the account from request.accountId and not from the body. Changing the e-mail and deleting the
 * account first pass _checkPassword, which counts wrong passwords per account. A new address takes
 * two requests: setEmail starts a code and leaves the account as it was, and verifyEmail stores
 * the address once the code holds.
 */
#include "account_controller.h"

#include "api/api_error.h"
#include "api/input_rules.h"
#include "otp/otp_service.h"
#include "security/passwords.h"
#include "security/throttle.h"

#include "sign_in.h"
#include "store/account_store.h"
#include <QDateTime>

namespace tovik::service {

// The handlers capture this, so the controller must live at least as long as the router that keeps
// them.
void AccountController::addRoutes(Router& router)
{
    using A = Router::Access;
    router.add("GET", QStringLiteral("me"), A::SignedIn, [this](const ApiRequest& r) { return me(r); });
    router.add("POST", QStringLiteral("account/email"), A::SignedIn,
               [this](const ApiRequest& r) { return setEmail(r); });
    router.add("POST", QStringLiteral("account/email/verify"), A::SignedIn,
               [this](const ApiRequest& r) { return verifyEmail(r); });
    router.add("POST", QStringLiteral("account/delete"), A::SignedIn,
               [this](const ApiRequest& r) { return deleteAccount(r); });
}

QJsonObject AccountController::me(const ApiRequest& request)
{
    // An account that can't be found is answered as a missing sign-in, which sends the till back
    // to its login.
    const auto account = m_ctx.accounts.byId(request.accountId);
    if (!account)
        throw ApiError::loginRequired();
    return {{QStringLiteral("user"), SignIn::user(*account)}, {QStringLiteral("plan"), SignIn::plan(*account)}};
}

QJsonObject AccountController::setEmail(const ApiRequest& request)
{
    // The address is checked before the password, so a mistyped address costs no password attempt.
    // An empty one is valid input and means removal.
    const QString email = InputRules::normalEmail(request.text(QStringLiteral("email")));
    if (!email.isEmpty() && !InputRules::validEmail(email))
        throw ApiError(400, QStringLiteral("invalid_email"), QStringLiteral("Enter a valid email address"));
    _checkPassword(request);
    // Removing the address needs no code, since there is no new address to prove.
    if (email.isEmpty()) {
        m_ctx.accounts.setEmail(request.accountId, {}, false);
        return {{QStringLiteral("email"), QString()}, {QStringLiteral("email_verified"), false}};
    }
    OtpService::Start start;
    start.purpose = QStringLiteral("email");
    start.channel = QStringLiteral("email");
    start.destination = email;
    start.sentTo = email;
    start.accountId = request.accountId;
    return m_ctx.otp.start(start);
}

QJsonObject AccountController::verifyEmail(const ApiRequest& request)
{
    // The address that gets stored is the one the code was started for, taken from the verified
    // request. Nothing in this body can swap it for another.
    const auto verified =
        m_ctx.otp.verify(request.text(QStringLiteral("request_id")), request.text(QStringLiteral("code")),
                         {QStringLiteral("email")}, request.accountId);
    m_ctx.accounts.setEmail(request.accountId, verified.destination, true);
    return {{QStringLiteral("email"), verified.destination}, {QStringLiteral("email_verified"), true}};
}

QJsonObject AccountController::deleteAccount(const ApiRequest& request)
{
    _checkPassword(request);
    // commit is reached only if remove returned without throwing.
    ServiceDb::Transaction tx(m_ctx.db);
    m_ctx.accounts.remove(request.accountId);
    tx.commit();
    return {};
}

// Returns only when the password matches and throws otherwise, so callers run it before they
// change anything. Both callers share one failure count per account.
void AccountController::_checkPassword(const ApiRequest& request)
{
    const auto account = m_ctx.accounts.byId(request.accountId);
    if (!account)
        throw ApiError::loginRequired();
    // A stolen token must not give unlimited guesses at the password behind it.
    const QString subject = QStringLiteral("password:%1").arg(request.accountId);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Comes before the hash is verified: a throttled account is refused even with the right
    // password.
    Throttle::check(m_ctx.accounts, subject, {5, 15 * 60}, now);
    // 403, not 401: a mistyped password must not sign the till out.
    if (!Passwords::verify(account->value(QStringLiteral("password_hash")).toString(),
                           request.text(QStringLiteral("password")))) {
        Throttle::fail(m_ctx.accounts, subject, now);
        throw ApiError(403, QStringLiteral("wrong_password"), QStringLiteral("Wrong password"));
    }
    Throttle::clear(m_ctx.accounts, subject);
}

} // namespace tovik::service
