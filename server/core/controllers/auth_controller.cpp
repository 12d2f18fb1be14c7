/*
 * Lets people into an account: password and SMS-code sign-in, registration, password reset and
 * sign-out. A flow that needs a code takes two requests. The first checks the input and gives
 * OtpService a start record with purpose, destination and payload; the second verifies the code
 * and takes the account or phone number from that record instead of asking again. SignIn::open
 * makes the session, after a good password, a good code or a finished registration. Refusals leave
 * as thrown ApiErrors.
 */
#include "auth_controller.h"

#include "api/api_error.h"
#include "api/input_rules.h"
#include "otp/otp_service.h"
#include "security/passwords.h"
#include "security/throttle.h"
#include "service_config.h"
#include "sign_in.h"
#include "store/account_store.h"

#include <QDateTime>
#include <QJsonDocument>

namespace tovik::service {

namespace {

// One answer for an unknown number and for a wrong password, so the reply does not tell which it
// was.
ApiError wrongCredentials()
{
    return {401, QStringLiteral("invalid_credentials"), QStringLiteral("Wrong mobile number or password")};
}

ApiError passwordTooShort()
{
    return {400, QStringLiteral("weak_password"), QStringLiteral("Password must be at least 6 characters")};
}

ApiError resetNotOffered()
{
    return {403, QStringLiteral("not_available"),
            QStringLiteral("Password reset is not available on this server. Please contact support.")};
}

ApiError invalidEmail()
{
    return {400, QStringLiteral("invalid_email"), QStringLiteral("Enter a valid email address")};
}

// Kept with the code request, so the session opened after the code belongs to the device that
// began the sign-in.
QJsonObject devicePayload(const ApiRequest& request)
{
    return {{QStringLiteral("device_uid"), request.text(QStringLiteral("device_uid"))},
            {QStringLiteral("device_name"), request.text(QStringLiteral("device_name"))}};
}

} // namespace

void AuthController::addRoutes(Router& router)
{
    using A = Router::Access;
    // Turns a member function pointer into a handler. The closure holds this, so the controller
    // must outlive the router's routes.
    auto bind = [this](QJsonObject (AuthController::*method)(const ApiRequest&)) {
        return [this, method](const ApiRequest& r) { return (this->*method)(r); };
    };
    router.add("GET", QStringLiteral("auth/config"), A::Public, bind(&AuthController::config));
    router.add("POST", QStringLiteral("auth/login"), A::Public, bind(&AuthController::login));
    router.add("POST", QStringLiteral("auth/register"), A::Public, bind(&AuthController::registerAccount));
    router.add("POST", QStringLiteral("auth/login/verify"), A::Public, bind(&AuthController::loginVerify));
    router.add("POST", QStringLiteral("auth/register/verify"), A::Public, bind(&AuthController::registerVerify));
    router.add("POST", QStringLiteral("auth/login/otp"), A::Public, bind(&AuthController::loginOtp));
    router.add("POST", QStringLiteral("otp/resend"), A::Public, bind(&AuthController::resend));
    router.add("POST", QStringLiteral("auth/forgot"), A::Public, bind(&AuthController::forgot));
    router.add("POST", QStringLiteral("auth/reset"), A::Public, bind(&AuthController::reset));
    // The one route here that needs a sign-in, because it ends the very session whose token came
    // with the request.
    router.add("POST", QStringLiteral("auth/logout"), A::SignedIn, bind(&AuthController::logout));
}

QJsonObject AuthController::config(const ApiRequest&)
{
    QJsonObject otp;
    // Tells a client, before it has signed in, which of the code flows are switched on, one flag
    // for each kind.
    for (const QString& kind : ServiceConfig::otpKinds)
        otp.insert(kind, m_ctx.config.otpOn(kind));
    return {{QStringLiteral("otp"), otp}};
}

QJsonObject AuthController::login(const ApiRequest& request)
{
    const QString phone = _phone(request);
    const QString deviceUid = _deviceUid(request);
    const QString password = request.text(QStringLiteral("password"));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Throttled per number from this address, per number from anywhere (far more failures
    // allowed), and per address whatever the number (one client trying many numbers).
    const QString peer = QString::fromLatin1(request.http.peer);
    // With phone P and address A the three subjects are "login:P|A", "login:P" and "addr:A". reset
    // builds "login:P" again to clear failures, so the two places must keep the same form.
    const QString fromHere = QStringLiteral("login:") + phone + QLatin1Char('|') + peer;
    const QString anywhere = QStringLiteral("login:") + phone;
    const QString address = QStringLiteral("addr:") + peer;
    // All three checks come before the account is looked up and the password hashed, so a
    // throttled request costs neither. The limits are 5 for this number from this address, 50 for
    // the number and 30 for the address, over 15 minutes.
    Throttle::check(m_ctx.accounts, fromHere, {5, 15 * 60}, now);
    Throttle::check(m_ctx.accounts, anywhere, {50, 15 * 60}, now);
    Throttle::check(m_ctx.accounts, address, {30, 15 * 60}, now);
    const auto account = m_ctx.accounts.byPhone(phone);
    bool good = false;
    // An unknown number leaves good false and ends in the same refusal as a wrong password. The
    // call to verifyNothing gives no result; it is made only for the work it does on the password.
    if (account)
        good = Passwords::verify(account->value(QStringLiteral("password_hash")).toString(), password);
    else
        Passwords::verifyNothing(password);
    if (!good) {
        // One wrong try counts against all three subjects, so trying many numbers from one address
        // still uses up that address's allowance.
        for (const QString& subject : {fromHere, anywhere, address})
            Throttle::fail(m_ctx.accounts, subject, now);
        throw wrongCredentials();
    }
    // Tested after the password, so only someone who knows it learns that the account is blocked.
    if (account->value(QStringLiteral("blocked")).toInt() != 0)
        throw ApiError(403, QStringLiteral("blocked"), QStringLiteral("Account blocked. Contact support."));
    // Only the narrowest count is cleared. The other two also hold failures from other addresses
    // or at other numbers, which one good sign-in here must not wipe out.
    Throttle::clear(m_ctx.accounts, fromHere);
    const qint64 id = account->value(QStringLiteral("id")).toLongLong();
    // The password was right, but a device not yet verified for this account gets a code request
    // instead of a session. loginVerify finishes the sign-in.
    if (m_ctx.config.otpOn(QStringLiteral("new_device")) && !m_ctx.accounts.deviceVerified(id, deviceUid)) {
        OtpService::Start start;
        start.purpose = QStringLiteral("login");
        start.channel = QStringLiteral("sms");
        start.destination = phone;
        start.sentTo = InputRules::maskedPhone(phone);
        start.accountId = id;
        start.payload = devicePayload(request);
        return m_ctx.otp.start(start);
    }
    return SignIn::open(m_ctx, id, deviceUid, request.text(QStringLiteral("device_name")));
}

QJsonObject AuthController::registerAccount(const ApiRequest& request)
{
    const QString name = request.text(QStringLiteral("name")).trimmed();
    const QString shopName = request.text(QStringLiteral("shop_name")).trimmed();
    if (name.isEmpty() || shopName.isEmpty())
        throw ApiError::badInput(QStringLiteral("Name and shop name are required"));
    const QString password = request.text(QStringLiteral("password"));
    // size() counts UTF-16 units, and the password is not trimmed, so spaces count towards the
    // six.
    if (password.size() < 6)
        throw passwordTooShort();
    const QString phone = _phone(request);
    const QString email = InputRules::normalEmail(request.text(QStringLiteral("email")));
    if (!email.isEmpty() && !InputRules::validEmail(email))
        throw invalidEmail();
    const QString deviceUid = _deviceUid(request);
    // Refuses a taken number early, before the hashing and before any SMS. It does not reserve the
    // number, so the result of create still decides.
    if (m_ctx.accounts.byPhone(phone))
        throw ApiError(409, QStringLiteral("phone_taken"), QStringLiteral("This mobile number is already registered"));

    // The normalised phone identifies the account, while the number as typed is kept for display.
    // Names are cut to 200 characters, not refused, and from here on the password travels only as
    // its hash.
    NewAccount account{phone,          request.text(QStringLiteral("phone")).trimmed(),
                       name.left(200), shopName.left(200),
                       email,          Passwords::hash(password)};
    // No account is created yet: the payload carries everything needed for it until the code is
    // confirmed. registerVerify reads the same keys, so a key renamed here must be renamed there.
    if (m_ctx.config.otpOn(QStringLiteral("registration"))) {
        OtpService::Start start;
        start.purpose = QStringLiteral("register");
        start.channel = QStringLiteral("sms");
        start.destination = phone;
        start.sentTo = InputRules::maskedPhone(phone);
        QJsonObject payload = devicePayload(request);
        payload.insert(QStringLiteral("phone_display"), account.phoneDisplay);
        payload.insert(QStringLiteral("name"), account.name);
        payload.insert(QStringLiteral("shop_name"), account.shopName);
        payload.insert(QStringLiteral("email"), account.email);
        payload.insert(QStringLiteral("password_hash"), account.passwordHash);
        start.payload = payload;
        return m_ctx.otp.start(start);
    }
    // An empty id means the number was taken after the check above.
    const auto id = m_ctx.accounts.create(account, QDateTime::currentMSecsSinceEpoch());
    if (!id)
        throw ApiError(409, QStringLiteral("phone_taken"), QStringLiteral("This mobile number is already registered"));
    return SignIn::open(m_ctx, *id, deviceUid, request.text(QStringLiteral("device_name")));
}

QJsonObject AuthController::registerVerify(const ApiRequest& request)
{
    const auto verified = m_ctx.otp.verify(request.text(QStringLiteral("request_id")),
                                           request.text(QStringLiteral("code")), {QStringLiteral("register")});
    // The account is built from the kept payload and the number the code was sent to. This request
    // supplies only the request id and the code, so the details can't change between the two
    // steps.
    const QJsonObject& p = verified.payload;
    NewAccount account{verified.destination,
                       p.value(QStringLiteral("phone_display")).toString(),
                       p.value(QStringLiteral("name")).toString(),
                       p.value(QStringLiteral("shop_name")).toString(),
                       p.value(QStringLiteral("email")).toString(),
                       p.value(QStringLiteral("password_hash")).toString()};
    // Someone else may have registered the number while the code was on its way, so the conflict
    // is handled here again.
    const auto id = m_ctx.accounts.create(account, QDateTime::currentMSecsSinceEpoch());
    if (!id)
        throw ApiError(409, QStringLiteral("phone_taken"), QStringLiteral("This mobile number is already registered"));
    return SignIn::open(m_ctx, *id, p.value(QStringLiteral("device_uid")).toString(),
                        p.value(QStringLiteral("device_name")).toString());
}

QJsonObject AuthController::loginVerify(const ApiRequest& request)
{
    const auto verified = m_ctx.otp.verify(request.text(QStringLiteral("request_id")),
                                           request.text(QStringLiteral("code")), {QStringLiteral("login")});
    // loginOtp also starts requests for unknown numbers, and those carry no account. They end here
    // with the same words as an expired request.
    if (!verified.accountId)
        throw ApiError(400, QStringLiteral("expired_request"),
                       QStringLiteral("This request has expired. Please start again."));
    return SignIn::open(m_ctx, *verified.accountId, verified.payload.value(QStringLiteral("device_uid")).toString(),
                        verified.payload.value(QStringLiteral("device_name")).toString());
}

QJsonObject AuthController::loginOtp(const ApiRequest& request)
{
    if (!m_ctx.config.otpOn(QStringLiteral("login_otp")))
        throw ApiError(403, QStringLiteral("not_available"),
                       QStringLiteral("Sign-in with an SMS code is not available."));
    const QString phone = _phone(request);
    // Called only for its check: a missing or overlong device id is refused before any code is
    // started.
    _deviceUid(request);
    const auto account = m_ctx.accounts.byPhone(phone);
    OtpService::Start start;
    start.purpose = QStringLiteral("login");
    start.channel = QStringLiteral("sms");
    start.destination = phone;
    start.sentTo = InputRules::maskedPhone(phone);
    if (account)
        start.accountId = account->value(QStringLiteral("id")).toLongLong();
    // An unknown or blocked number still gets a code request built the same way, with its masked
    // number, but delivery is off. The caller can't tell from this method's own answers that
    // nothing was sent.
    start.deliver = account && account->value(QStringLiteral("blocked")).toInt() == 0;
    start.payload = devicePayload(request);
    return m_ctx.otp.start(start);
}

QJsonObject AuthController::resend(const ApiRequest& request)
{
    return {{QStringLiteral("resend_in"), m_ctx.otp.resend(request.text(QStringLiteral("request_id")))}};
}

QJsonObject AuthController::forgot(const ApiRequest& request)
{
    const QString channel = request.text(QStringLiteral("channel"));
    OtpService::Start start;
    start.purpose = QStringLiteral("reset");
    start.channel = channel;
    std::optional<DbRow> account;
    if (channel == QLatin1String("sms")) {
        // Each channel has its own switch, tested before any account is looked up.
        if (!m_ctx.config.otpOn(QStringLiteral("reset_sms")))
            throw resetNotOffered();
        start.destination = _phone(request);
        start.sentTo = InputRules::maskedPhone(start.destination);
        account = m_ctx.accounts.byPhone(start.destination);
    } else if (channel == QLatin1String("email")) {
        if (!m_ctx.config.otpOn(QStringLiteral("reset_email")))
            throw resetNotOffered();
        const QString email = InputRules::normalEmail(request.text(QStringLiteral("email")));
        if (!InputRules::validEmail(email))
            throw invalidEmail();
        start.destination = email;
        start.sentTo = InputRules::maskedEmail(email);
        // Looks among verified addresses only, so an address that was entered but never confirmed
        // can't be used to reset a password.
        account = m_ctx.accounts.byVerifiedEmail(email);
    } else {
        throw ApiError::badInput(QStringLiteral("Request failed"));
    }
    // Unknown numbers and addresses get the same answer, and nothing is sent.
    if (account)
        start.accountId = account->value(QStringLiteral("id")).toLongLong();
    // Unlike loginOtp, this does not hold back a blocked account: a reset opens no session, and
    // login still refuses the account afterwards.
    start.deliver = account.has_value();
    return m_ctx.otp.start(start);
}

QJsonObject AuthController::reset(const ApiRequest& request)
{
    const QString password = request.text(QStringLiteral("new_password"));
    // Checked before the code, so a password that is too short is refused without the code being
    // tried.
    if (password.size() < 6)
        throw passwordTooShort();
    const auto verified = m_ctx.otp.verify(request.text(QStringLiteral("request_id")),
                                           request.text(QStringLiteral("code")), {QStringLiteral("reset")});
    // forgot starts a request without an account for an unknown number or address; there is no
    // password to change for it.
    if (!verified.accountId)
        throw ApiError(400, QStringLiteral("expired_request"),
                       QStringLiteral("This request has expired. Please start again."));
    // Hashing is slow by design, so it is done before the transaction opens.
    const QString hash = Passwords::hash(password);
    // The new password and the end of the old sessions belong together: with only the first, a
    // device signed in under the old password would stay signed in.
    ServiceDb::Transaction tx(m_ctx.db);
    m_ctx.accounts.setPassword(*verified.accountId, hash);
    m_ctx.accounts.endAllSessions(*verified.accountId);
    tx.commit();
    // After a reset the owner should not be held up by earlier wrong guesses. This runs after the
    // commit, so a reset that failed leaves the counts alone.
    if (const auto account = m_ctx.accounts.byId(*verified.accountId))
        m_ctx.accounts.clearFailures(QStringLiteral("login:") + account->value(QStringLiteral("phone")).toString());
    return {};
}

QJsonObject AuthController::logout(const ApiRequest& request)
{
    // Ends the session of this token only; the account's other devices stay signed in.
    m_ctx.accounts.endSession(request.tokenHash);
    return {};
}

// Gives the one normalised form of a number that account lookups, new accounts, throttle subjects
// and SMS destinations here all use. Bypassing it would let one number appear under two spellings.
QString AuthController::_phone(const ApiRequest& request) const
{
    const QString phone = InputRules::normalPhone(request.text(QStringLiteral("phone")), m_ctx.config.countryCode);
    if (phone.isEmpty())
        throw ApiError(400, QStringLiteral("invalid_phone"),
                       QStringLiteral("That phone number does not look right. Check it and try again."));
    return phone;
}

// Returns the trimmed id, which has 1 to 200 characters, or refuses the request.
QString AuthController::_deviceUid(const ApiRequest& request) const
{
    const QString uid = request.text(QStringLiteral("device_uid")).trimmed();
    if (uid.isEmpty() || uid.size() > 200)
        throw ApiError::badInput(QStringLiteral("Request failed"));
    return uid;
}

} // namespace tovik::service
