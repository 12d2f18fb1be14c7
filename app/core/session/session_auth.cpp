// Sign-in, registration and recovery: the Session operations that talk to the account
// service's "auth/..." and "account/..." endpoints, and what a successful sign-in does here.
#include "core/session/session.h"

#include <QJsonDocument>

#include <cmath>

namespace tovik {
namespace {

ApiException badAnswer() { return ApiException(QStringLiteral("Unexpected server response"), QStringLiteral("error")); }

// A challenge read from the answer, or the error a challenge-less answer stands for.
AuthResult challengeResult(const QJsonObject& answer, const std::optional<QString>& purpose = std::nullopt,
                           const std::optional<QString>& channel = std::nullopt)
{
    AuthResult out;
    out.challenge = OtpChallenge::fromJson(answer, purpose, channel);
    // A result with neither challenge nor error is how resetPassword reports success, so a missing
    // challenge has to become an error here or callers would take it for a finished operation.
    if (!out.challenge)
        out.apiError = badAnswer();
    return out;
}

// Compares type as well as value: a missing key, the number 1 or the text "true" all count as
// false.
bool isTrue(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)) == QJsonValue(true); }

} // namespace

void Session::authConfig(QObject* receiver, std::function<void(const AuthConfig&)> done)
{
    request(
        QStringLiteral("GET"), QStringLiteral("auth/config"), {}, receiver,
        [done = std::move(done)](const ApiResult& r) { done(r.ok() ? AuthConfig::fromJson(r.data()) : AuthConfig()); });
}

void Session::login(const QString& phone, const QString& password, QObject* receiver, AuthCallback done)
{
    _auth(QStringLiteral("auth/login"), {{QStringLiteral("phone"), phone}, {QStringLiteral("password"), password}},
          false, receiver, std::move(done));
}

void Session::registerAccount(const QString& email, const QString& name, const QString& password, const QString& phone,
                              const QString& shopName, QObject* receiver, AuthCallback done)
{
    QJsonObject body{{QStringLiteral("phone"), phone},
                     {QStringLiteral("password"), password},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("shop_name"), shopName}};
    if (!email.isEmpty())
        body.insert(QStringLiteral("email"), email);
    _auth(QStringLiteral("auth/register"), body, true, receiver, std::move(done));
}

// Shared by login and registerAccount. The callback gets apiError when the request failed, a
// challenge when a one-time code is wanted first, or the text of _finishAuth in failure, where
// empty means signed in. A challenge is completed through verifyOtp.
void Session::_auth(const QString& path, const QJsonObject& body, bool isNew, QObject* receiver, AuthCallback done)
{
    QJsonObject sent = body;
    sent.insert(QStringLiteral("device_uid"), deviceUid());
    sent.insert(QStringLiteral("device_name"), deviceName());
    request(QStringLiteral("POST"), path, ApiArgs{sent, {}}, receiver,
            [this, isNew, done = std::move(done)](const ApiResult& r) {
                if (!r.ok())
                    return done(AuthResult::fromError(r.error()));
                // Has to come before _finishAuth, which would turn a challenge without a token
                // into "Unexpected server response".
                if (isTrue(r.data(), "otp_required"))
                    return done(challengeResult(r.data()));
                AuthResult out;
                out.failure = _finishAuth(r.data(), isNew);
                done(out);
            });
}

// Turns an accepted answer into a signed-in session; returns an empty string, or a text when a
// step fails. The order matters: the answer is validated before anything is stored, and the
// account's data file is open before setSignedIn takes it over. _auth and verifyOtp both end here.
QString Session::_finishAuth(const QJsonObject& answer, bool isNew)
{
    const QJsonValue token = answer.value(QStringLiteral("token"));
    const QJsonObject user = answer.value(QStringLiteral("user")).toObject();
    const QJsonObject plan = answer.value(QStringLiteral("plan")).toObject();
    const QJsonValue idValue = user.value(QStringLiteral("id"));
    const double id = idValue.toDouble(-1);
    // Without a token and a whole-number account id there is nothing to sign in to; storing
    // half of it would leave the till in a state the next start cannot read.
    if (!token.isString() || token.toString().isEmpty() || !idValue.isDouble() || !(id >= 0 && id <= 9e15)
        || std::floor(id) != id)
        return QStringLiteral("Unexpected server response");
    // The cast is exact: 9e15 lies below 2^53 (9007199254740992), up to which a double holds every
    // whole number.
    const qint64 accountId = static_cast<qint64>(id);

    PrefStore& p = prefs();
    // The service's currency fills a gap and doesn't override: a currency already in the
    // preferences is left as it is here.
    if (const QJsonValue cur = answer.value(QStringLiteral("currency"));
        cur.isString() && !cur.toString().isEmpty() && !p.contains(QStringLiteral("currency")))
        p.setString(QStringLiteral("currency"), cur.toString());

    // Taken before owner_id is written below, and kept because it decides after setSignedIn
    // whether the settings are reloaded.
    const bool accountChanged = ownerId() != accountId;
    if (accountChanged) {
        // Another account's shop details must not end up on this account's receipts.
        for (const QString& key : sharedSettingKeys())
            p.remove(key);
        p.setInt(QStringLiteral("owner_id"), accountId);
    }
    p.waitForSaved();

    // Opened into a local first, so a file that can't be opened ends the sign-in before
    // setSignedIn stores the token.
    std::unique_ptr<AppDb> db;
    try {
        db = AppDb::open(accountId, deviceUid());
    } catch (const DbError& e) {
        return QStringLiteral("The shop's data file could not be opened: %1").arg(e.message());
    }
    // Stores token, user and plan, refreshes the staff, clears the operator, unlocks and
    // notifies: the root shows the home screen with the owner at work.
    // This runs from the service's answer: a store error must come back as a text, never
    // leave through the event loop.
    try {
        setSignedIn(token.toString(), user, plan, std::move(db));
        p.waitForSaved();
        // The shared settings were removed above for a different account, so they are filled again
        // from that account's own file.
        if (accountChanged)
            applySettingsFromDb();
        // For a fresh registration whose file has no settings row yet; an existing row isn't
        // overwritten.
        if (isNew && m_db && !m_db->settingsRow()) {
            try {
                m_db->saveSettings(_sharedValues());
            } catch (const DbError& e) {
                return QStringLiteral("The shop settings could not be saved: %1").arg(e.message());
            }
        }
    } catch (const DbError& e) {
        return QStringLiteral("The shop's data file could not be read: %1").arg(e.message());
    }
    return {};
}

// Second step after login, registerAccount or loginWithSmsCode returned a challenge; it finishes
// through _finishAuth just as a direct sign-in does. The challenge must not be null, since it is
// dereferenced before the request is built.
void Session::verifyOtp(const OtpChallengePtr& challenge, const QString& code, QObject* receiver, AuthCallback done)
{
    // The purpose picks the endpoint and also supplies the isNew flag, so a registration confirmed
    // by code still gets its settings row.
    const bool isNew = challenge->purpose == QLatin1String("register");
    request(
        QStringLiteral("POST"), isNew ? QStringLiteral("auth/register/verify") : QStringLiteral("auth/login/verify"),
        ApiArgs{QJsonObject{{QStringLiteral("request_id"), challenge->requestId}, {QStringLiteral("code"), code}}, {}},
        receiver, [this, isNew, done = std::move(done)](const ApiResult& r) {
            if (!r.ok())
                return done(AuthResult::fromError(r.error()));
            AuthResult out;
            out.failure = _finishAuth(r.data(), isNew);
            done(out);
        });
}

// Updates the caller's challenge in place and hands the same pointer back, so whoever holds it
// sees the new waiting time. The request id stays as it was.
void Session::resendOtp(const OtpChallengePtr& challenge, QObject* receiver, AuthCallback done)
{
    request(QStringLiteral("POST"), QStringLiteral("otp/resend"),
            ApiArgs{QJsonObject{{QStringLiteral("request_id"), challenge->requestId}}, {}}, receiver,
            [challenge, done = std::move(done)](const ApiResult& r) {
                if (!r.ok())
                    return done(AuthResult::fromError(r.error()));
                const QJsonValue in = r.data().value(QStringLiteral("resend_in"));
                // A missing or non-numeric resend_in falls back to 60; a fraction is cut off, so
                // 45.7 becomes 45.
                challenge->resendIn = in.isDouble() ? static_cast<int>(in.toDouble()) : 60;
                done(AuthResult{std::nullopt, {}, challenge});
            });
}

// Doesn't use _auth, because a successful reply must carry a challenge here: an answer without one
// is an error, not a sign-in. The code then goes to verifyOtp.
void Session::loginWithSmsCode(const QString& phone, QObject* receiver, AuthCallback done)
{
    request(QStringLiteral("POST"), QStringLiteral("auth/login/otp"),
            ApiArgs{QJsonObject{{QStringLiteral("phone"), phone},
                                {QStringLiteral("device_uid"), deviceUid()},
                                {QStringLiteral("device_name"), deviceName()}},
                    {}},
            receiver, [done = std::move(done)](const ApiResult& r) {
                done(r.ok() ? challengeResult(r.data()) : AuthResult::fromError(r.error()));
            });
}

// The resulting challenge belongs to resetPassword, not to verifyOtp, which would send any purpose
// other than "register" to the login endpoint.
void Session::forgotPassword(const QString& phone, const QString& channel, QObject* receiver, AuthCallback done)
{
    request(QStringLiteral("POST"), QStringLiteral("auth/forgot"),
            ApiArgs{QJsonObject{{QStringLiteral("phone"), phone}, {QStringLiteral("channel"), channel}}, {}}, receiver,
            [channel, done = std::move(done)](const ApiResult& r) {
                done(r.ok() ? challengeResult(r.data(), QStringLiteral("reset"), channel)
                            : AuthResult::fromError(r.error()));
            });
}

void Session::forgotPasswordByEmail(const QString& email, QObject* receiver, AuthCallback done)
{
    request(QStringLiteral("POST"), QStringLiteral("auth/forgot"),
            ApiArgs{QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("channel"), QStringLiteral("email")}},
                    {}},
            receiver, [done = std::move(done)](const ApiResult& r) {
                done(r.ok() ? challengeResult(r.data(), QStringLiteral("reset"), QStringLiteral("email"))
                            : AuthResult::fromError(r.error()));
            });
}

// Success is an empty AuthResult and doesn't sign in: the answer isn't passed to _finishAuth, so
// the user still has to log in with the new password.
void Session::resetPassword(const OtpChallengePtr& challenge, const QString& code, const QString& newPassword,
                            QObject* receiver, AuthCallback done)
{
    request(QStringLiteral("POST"), QStringLiteral("auth/reset"),
            ApiArgs{QJsonObject{{QStringLiteral("request_id"), challenge->requestId},
                                {QStringLiteral("code"), code},
                                {QStringLiteral("new_password"), newPassword}},
                    {}},
            receiver, [done = std::move(done)](const ApiResult& r) {
                done(r.ok() ? AuthResult() : AuthResult::fromError(r.error()));
            });
}

// Succeeds in one of two ways: with a challenge to confirm through verifyRecoveryEmail and nothing
// saved yet, or with an empty result once the address has been saved.
void Session::setRecoveryEmail(const QString& email, const QString& password, QObject* receiver, AuthCallback done)
{
    request(QStringLiteral("POST"), QStringLiteral("account/email"),
            ApiArgs{QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}}, {}},
            receiver, [this, done = std::move(done)](const ApiResult& r) {
                if (!r.ok())
                    return done(AuthResult::fromError(r.error()));
                if (isTrue(r.data(), "otp_required"))
                    return done(challengeResult(r.data(), QStringLiteral("email"), QStringLiteral("email")));
                // The address stored is the one in the answer, not the one typed.
                _saveEmail(r.data().value(QStringLiteral("email")).toString(), isTrue(r.data(), "email_verified"));
                done(AuthResult());
            });
}

void Session::verifyRecoveryEmail(const OtpChallengePtr& challenge, const QString& code, QObject* receiver,
                                  AuthCallback done)
{
    request(
        QStringLiteral("POST"), QStringLiteral("account/email/verify"),
        ApiArgs{QJsonObject{{QStringLiteral("request_id"), challenge->requestId}, {QStringLiteral("code"), code}}, {}},
        receiver, [this, done = std::move(done)](const ApiResult& r) {
            if (!r.ok())
                return done(AuthResult::fromError(r.error()));
            _saveEmail(r.data().value(QStringLiteral("email")).toString(), true);
            done(AuthResult());
        });
}

// Keeps two copies of the user object in step: m_user in memory and the JSON text under "user" in
// the preferences. Its other fields survive because two keys are replaced in a copy. Notifying
// comes last, so listeners find both updated.
void Session::_saveEmail(const QString& email, bool verified)
{
    QJsonObject user = m_user;
    user.insert(QStringLiteral("email"), email);
    user.insert(QStringLiteral("email_verified"), verified);
    m_user = user;
    prefs().setString(QStringLiteral("user"), QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact)));
    prefs().waitForSaved();
    notify();
}

void Session::deleteAccount(const QString& password, QObject* receiver, AuthCallback done)
{
    request(QStringLiteral("POST"), QStringLiteral("account/delete"),
            ApiArgs{QJsonObject{{QStringLiteral("password"), password}}, {}}, receiver,
            [this, done = std::move(done)](const ApiResult& r) {
                if (!r.ok())
                    return done(AuthResult::fromError(r.error()));
                // Runs before the callback, so the caller already finds the session logged out; a
                // failed request returns earlier and logs nobody out.
                logout(false);
                done(AuthResult());
            });
}

} // namespace tovik
