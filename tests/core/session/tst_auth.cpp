// Sign-in, registration and recovery of the session against the real account service.
#include "core/db/app_db.h"
#include "core/session/app_paths.h"
#include "core/session/auth_input.h"
#include "core/session/session.h"
#include "server/service_harness.h"
#include "support/scripted_http_server.h"
#include "support/test_env.h"

#include <QJsonDocument>
#include <QtTest>

using namespace tovik;

namespace {

// Runs one asynchronous session operation to its end.
template <typename Op> AuthResult await(Op op)
{
    // The operation gets a callback that fills out, and the event loop runs until it does. A
    // time-out becomes an ordinary failed result, so the test stops at its own check and not on an
    // empty optional.
    std::optional<AuthResult> out;
    op([&out](const AuthResult& r) { out = r; });
    if (!QTest::qWaitFor([&out] { return out.has_value(); }, 15000))
        return AuthResult{ApiException(QStringLiteral("test timed out"), QStringLiteral("timeout")), {}, nullptr};
    return *out;
}

// The base address ends in /api, and the session adds only the tail of each path.
QString apiUrl(const test::ServiceProcess& service)
{
    return QStringLiteral("http://127.0.0.1:%1/api").arg(service.port());
}

// The nine values pair by position with Session::sharedSettingKeys(), so that list must hold at
// least nine keys. Each value is distinct, which keeps a mixed-up key visible.
const QStringList kShopValues = {QStringLiteral("Old Shop"), QStringLiteral("1 Old Road"), QStringLiteral("0421111111"),
                                 QStringLiteral("Bye"),      QStringLiteral("USD"),        QStringLiteral("VAT"),
                                 QStringLiteral("5"),        QStringLiteral("1"),          QStringLiteral("abc")};

} // namespace

// Most tests start a real service process, while the rule, parsing and _finishAuth() tests need no
// network. A TempSupportDir is created before each session, so the session loads from a fresh
// directory and a second directory in one test acts as a second installation.
class TestAuth : public QObject {
    Q_OBJECT

private slots:
    // Each text is put to both checks, so a valid mobile number must also fail as an address and
    // the other way round.
    void inputRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("mobile");
        QTest::addColumn<bool>("email");
        QTest::newRow("hyphen") << QStringLiteral("0300-1234567") << true << false;
        QTest::newRow("plus and spaces") << QStringLiteral("+92 300 1234567") << true << false;
        // Blanks around the number are accepted, so callers need not trim first.
        QTest::newRow("plain") << QStringLiteral(" 03001234567 ") << true << false;
        QTest::newRow("too short") << QStringLiteral("12345") << false << false;
        // Hyphens and spaces may separate digits; other separators may not.
        QTest::newRow("underscore") << QStringLiteral("0300_1234567") << false << false;
        // The upper limit on length lies below 17 digits.
        QTest::newRow("17 digits") << QStringLiteral("12345678901234567") << false << false;
        QTest::newRow("address") << QStringLiteral("ali@shop.pk") << false << true;
        // An address needs a dot after the @, so ali@shop is refused although it has both parts.
        QTest::newRow("no dot after at") << QStringLiteral("ali@shop") << false << false;
        QTest::newRow("space") << QStringLiteral("ali @shop.pk") << false << false;
    }
    void inputRules()
    {
        QFETCH(QString, text);
        QFETCH(bool, mobile);
        QFETCH(bool, email);
        QCOMPARE(validMobile(text), mobile);
        QCOMPARE(validEmail(text), email);
    }

    // Covers how a challenge is read from the service's answer, which values stand in for absent
    // members and which member is required.
    void challengeDefaults()
    {
        auto c = OtpChallenge::fromJson({{QStringLiteral("request_id"), QStringLiteral("r1")},
                                         {QStringLiteral("resend_in"), 29.9},
                                         {QStringLiteral("purpose"), QStringLiteral("new_device")}});
        QVERIFY(c);
        QCOMPARE(c->purpose, QStringLiteral("new_device"));
        // The fraction is cut off, not rounded: 29.9 becomes 29.
        QCOMPARE(c->resendIn, 29);
        // No channel was given by the answer or by the caller, so it falls back to sms.
        QCOMPARE(c->channel, QStringLiteral("sms"));
        // The second and third arguments supply the purpose and channel for answers that leave
        // them out.
        c = OtpChallenge::fromJson({{QStringLiteral("request_id"), QStringLiteral("r1")}}, QStringLiteral("reset"),
                                   QStringLiteral("email"));
        QCOMPARE(c->purpose, QStringLiteral("reset"));
        QCOMPARE(c->channel, QStringLiteral("email"));
        // Without resend_in the wait is 60.
        QCOMPARE(c->resendIn, 60);
        QCOMPARE(c->sentTo, QString());
        // request_id is the one member a challenge can't do without: otp_required alone gives an
        // empty result.
        QVERIFY(!OtpChallenge::fromJson({{QStringLiteral("otp_required"), true}}));
    }

    // The flags are listed in the order registration, newDevice, loginOtp, resetSms, resetEmail,
    // and the comparison below builds its list in the same order.
    void authConfigFollowsTheService_data()
    {
        QTest::addColumn<QString>("otp");
        QTest::addColumn<QList<bool>>("flags");
        QTest::newRow("all") << QString() << QList<bool>{true, true, true, true, true};
        QTest::newRow("none") << QStringLiteral("") << QList<bool>{false, false, false, false, false};
        QTest::newRow("email reset only")
            << QStringLiteral("reset_email") << QList<bool>{false, false, false, false, true};
    }
    void authConfigFollowsTheService()
    {
        QFETCH(QString, otp);
        QFETCH(QList<bool>, flags);
        test::TempSupportDir dir;
        test::ServiceProcess service;
        // A null otp leaves the option out, so the service runs with its defaults; any other text
        // is passed on after --otp.
        QVERIFY(service.start({}, otp.isNull() ? QStringList() : QStringList{QStringLiteral("--otp"), otp}));
        auto s = test::loadedSession();
        s->setBaseUrl(apiUrl(service));
        std::optional<AuthConfig> got;
        s->authConfig(nullptr, [&got](const AuthConfig& c) { got = c; });
        QVERIFY(QTest::qWaitFor([&got] { return got.has_value(); }, 10000));
        QCOMPARE((QList<bool>{got->registration, got->newDevice, got->loginOtp, got->resetSms, got->resetEmail}),
                 flags);

        // Unreachable: every flag off.
        service.stop();
        // Without the reset the next wait would end at once on the answer from before the stop.
        got.reset();
        s->authConfig(nullptr, [&got](const AuthConfig& c) { got = c; });
        // authConfig() calls back even when the service can't be reached, and hands over a config
        // instead of an error.
        QVERIFY(QTest::qWaitFor([&got] { return got.has_value(); }, 10000));
        QVERIFY(!got->registration && !got->loginOtp && !got->resetSms && !got->resetEmail);
    }

    // Registration with a code, then the same account on a second installation, which the
    // service treats as a new device.
    void registerWithCodeThenSignInOnANewDevice()
    {
        // One service outlives the three blocks below, while each block has a directory and
        // session of its own: a first attempt that fails, a completed registration, and the same
        // account on another installation.
        test::ServiceProcess service;
        QVERIFY(service.start());
        {
            test::TempSupportDir dir;
            auto s = test::loadedSession();
            s->setBaseUrl(apiUrl(service));
            AuthResult r = await([&](AuthCallback done) {
                // The first argument is the email, left null here: registration works with the
                // mobile number alone.
                s->registerAccount(QString(), QStringLiteral("Asad"), QStringLiteral("secret1"),
                                   QStringLiteral("0300-1234567"), QStringLiteral("Asad Store"), nullptr, done);
            });
            QVERIFY(r.ok());
            // ok() means only that the request was accepted. While a challenge is present, nobody
            // is signed in yet.
            QVERIFY(r.challenge);
            QCOMPARE(r.challenge->purpose, QStringLiteral("register"));
            QVERIFY(!s->signedIn());

            // A refused code comes back as apiError with a message and leaves the session signed
            // out.
            r = await([&](AuthCallback done) { s->verifyOtp(r.challenge, QStringLiteral("000000"), nullptr, done); });
            QVERIFY(r.apiError);
            QVERIFY(!r.apiError->message().isEmpty());
            QVERIFY(!s->signedIn());
        }
        {
            test::TempSupportDir dir;
            auto s = test::loadedSession();
            s->setBaseUrl(apiUrl(service));
            AuthResult r = await([&](AuthCallback done) {
                // This block uses another mobile number, so it does not depend on what the
                // unfinished registration above left in the service.
                s->registerAccount(QStringLiteral("asad@shop.pk"), QStringLiteral("Asad"), QStringLiteral("secret1"),
                                   QStringLiteral("0300-7654321"), QStringLiteral("Asad Store"), nullptr, done);
            });
            QVERIFY(r.challenge);
            // The challenge is kept separately because r is overwritten by the next result.
            const auto challenge = r.challenge;
            // lastCode() is read when the operation starts, after the service has issued the code
            // for this challenge.
            r = await([&](AuthCallback done) { s->verifyOtp(challenge, service.lastCode(), nullptr, done); });
            // A sign-in can fail in two ways: apiError for a refusal by the service, failure for
            // trouble on this side. The message prints whichever applies.
            QVERIFY2(r.ok(), qPrintable(r.apiError ? r.apiError->message() : r.failure));
            QVERIFY(s->signedIn());
            QVERIFY(s->unlocked());
            QCOMPARE(s->user().value(QStringLiteral("shop_name")).toString(), QStringLiteral("Asad Store"));
            // A new store gets its settings row, with the defaults filled in.
            const auto row = s->db()->settingsRow();
            QVERIFY(row);
            QCOMPARE(row->value(QStringLiteral("shop_name")).toString(), QStringLiteral("Asad Store"));
            QCOMPARE(row->value(QStringLiteral("currency")).toString(), QStringLiteral("PKR"));
            // JSON numbers are read as double, so the id is converted before it is compared with
            // the stored integer.
            QCOMPARE(*s->ownerId(), static_cast<qint64>(s->user().value(QStringLiteral("id")).toDouble()));
            // What the next start reads back.
            const QJsonObject prefs = test::readPrefsFile(AppPaths::prefsFile());
            // The user record is kept as JSON text inside one preference, hence the search in a
            // string.
            QVERIFY(prefs.value(QStringLiteral("user")).toString().contains(QStringLiteral("Asad Store")));
            QVERIFY(prefs.contains(QStringLiteral("plan")));
            // The token is looked up in the secrets store, apart from the preferences file that
            // holds user and plan.
            QCOMPARE(s->secrets().read(QStringLiteral("token")), s->token());
        }
        {
            // The new directory makes this a device the service has not seen for the account, so
            // the right password leads to a code and not straight to a sign-in.
            test::TempSupportDir dir;
            auto s = test::loadedSession();
            s->setBaseUrl(apiUrl(service));
            AuthResult r = await([&](AuthCallback done) {
                s->login(QStringLiteral("0300-7654321"), QStringLiteral("wrong-pass"), nullptr, done);
            });
            QVERIFY(r.apiError);
            // A wrong password is refused before any code is issued, so there is an error and no
            // challenge.
            QCOMPARE(r.apiError->message(), QStringLiteral("Wrong mobile number or password"));
            r = await([&](AuthCallback done) {
                s->login(QStringLiteral("0300-7654321"), QStringLiteral("secret1"), nullptr, done);
            });
            QVERIFY(r.challenge);
            QCOMPARE(r.challenge->purpose, QStringLiteral("login"));
            QVERIFY(!r.challenge->sentTo.isEmpty());
            const auto challenge = r.challenge;
            // resendOtp() updates the challenge it is given, so the new wait is read from the same
            // object afterwards.
            r = await([&](AuthCallback done) { s->resendOtp(challenge, nullptr, done); });
            QVERIFY(r.ok());
            QCOMPARE(challenge->resendIn, 0); // the service here allows an immediate resend
            // After a resend lastCode() returns the newer code, and the original challenge still
            // accepts it.
            r = await([&](AuthCallback done) { s->verifyOtp(challenge, service.lastCode(), nullptr, done); });
            QVERIFY(r.ok());
            QVERIFY(s->signedIn());
        }
    }

    // The shop settings belong to an account, so signing in with a different owner_id must clear
    // them, while settings of this till stay.
    void accountChangeClearsTheShopSettings()
    {
        test::TempSupportDir dir;
        test::ServiceProcess service;
        QVERIFY(service.start({}, {QStringLiteral("--otp"), QString()}));
        const test::Reply first = service.registerAccount(QStringLiteral("03001110001"));
        QVERIFY(first.ok());
        const qint64 firstId =
            first.json.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toInteger();

        auto s = test::loadedSession();
        s->setBaseUrl(apiUrl(service));
        // Any id other than firstId will do. With firstId 7 the till would seem to have belonged
        // to account 1007, and the sign-in below counts as a change of account.
        s->prefs().setInt(QStringLiteral("owner_id"), firstId + 1000);
        // Fills the shared settings, so that the check after sign-in has something to find if one
        // of them is not cleared.
        for (int i = 0; i < kShopValues.size(); ++i)
            s->prefs().setString(Session::sharedSettingKeys()[i], kShopValues[i]);
        s->prefs().setString(QStringLiteral("printer_name"), QStringLiteral("Counter"));

        AuthResult r = await([&](AuthCallback done) {
            s->login(QStringLiteral("03001110001"), QStringLiteral("secret1"), nullptr, done);
        });
        // The service runs without codes here, so login() signs in directly and no challenge
        // appears.
        QVERIFY(r.ok() && !r.challenge);
        for (const QString& key : Session::sharedSettingKeys())
            QVERIFY2(!s->prefs().contains(key), qPrintable(key));
        QCOMPARE(*s->ownerId(), firstId);
        QCOMPARE(s->printerName(), QStringLiteral("Counter")); // this till's own settings stay
        // The database file carries the account id, for example pos_7.db for id 7, so accounts on
        // one till don't share data.
        QVERIFY(QFile::exists(AppPaths::databasesDir() + QStringLiteral("/pos_%1.db").arg(firstId)));

        // The store's settings row comes back into the preferences of a changed account...
        s->setPref(QStringLiteral("shop_name"), QStringLiteral("Row Shop"));
        s->logout(false);
        s->prefs().setInt(QStringLiteral("owner_id"), firstId + 1000);
        // With the preference removed, the name found after sign-in can only have come from the
        // settings row.
        s->prefs().remove(QStringLiteral("shop_name"));
        r = await([&](AuthCallback done) {
            s->login(QStringLiteral("03001110001"), QStringLiteral("secret1"), nullptr, done);
        });
        QVERIFY(r.ok());
        QCOMPARE(s->shopName(), QStringLiteral("Row Shop"));

        // ...and signing in again as the same account clears nothing.
        s->prefs().setString(QStringLiteral("receipt_footer"), QStringLiteral("Kept"));
        s->logout(false);
        r = await([&](AuthCallback done) {
            s->login(QStringLiteral("03001110001"), QStringLiteral("secret1"), nullptr, done);
        });
        QVERIFY(r.ok());
        QCOMPARE(s->receiptFooter(), QStringLiteral("Kept"));
    }

    // The currency in the service's answer is only a suggestion: it fills an empty preference for
    // the same account but never replaces a stored choice.
    void currencyFromTheAnswer_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("sameAccount");
        QTest::addColumn<QString>("want");
        QTest::newRow("none stored, same account") << QString() << true << QStringLiteral("AED");
        QTest::newRow("stored wins") << QStringLiteral("USD") << true << QStringLiteral("USD");
        // For a changed account the AED in the answer is not used and the result is PKR, the
        // default of a new store's settings row.
        QTest::newRow("changed account") << QString() << false << QStringLiteral("PKR");
    }
    void currencyFromTheAnswer()
    {
        QFETCH(QString, stored);
        QFETCH(bool, sameAccount);
        QFETCH(QString, want);
        test::TempSupportDir dir;
        auto s = test::loadedSession();
        // 42 is also the id of the user in the answer below, so the sign-in counts as the same
        // account. Without it there is no stored owner and it counts as a change.
        if (sameAccount)
            s->prefs().setInt(QStringLiteral("owner_id"), 42);
        if (!stored.isNull())
            s->prefs().setString(QStringLiteral("currency"), stored);
        const QJsonObject answer{{QStringLiteral("token"), QStringLiteral("t")},
                                 {QStringLiteral("user"), test::sampleUser(42)},
                                 {QStringLiteral("plan"), QJsonObject()},
                                 {QStringLiteral("currency"), QStringLiteral("AED")}};
        // _finishAuth() is the step that turns an answer into a signed-in session. Called directly
        // it needs no service, and it returns an empty text on success or the reason for failure.
        QCOMPARE(s->_finishAuth(answer, false), QString());
        QCOMPARE(s->currency(), want);
    }

    // The answers lack the user, lack the token, or hold an id of 4.5, which is not a whole
    // number. Each must be refused before anything is stored, so no half-finished sign-in remains
    // for the next start to read.
    void malformedSignInAnswerSignsNobodyIn()
    {
        test::TempSupportDir dir;
        auto s = test::loadedSession();
        QVERIFY(!s->_finishAuth({{QStringLiteral("token"), QStringLiteral("t")}}, false).isEmpty());
        QVERIFY(!s->_finishAuth({{QStringLiteral("user"), test::sampleUser(1)}}, false).isEmpty());
        QVERIFY(!s->_finishAuth({{QStringLiteral("token"), QStringLiteral("t")},
                                 {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), 4.5}}}},
                                false)
                     .isEmpty());
        QVERIFY(!s->signedIn());
        QVERIFY(!s->token());
        QVERIFY(!s->prefs().contains(QStringLiteral("user")));
    }

    // Recovery by SMS is followed to the end, with a login to prove the new password. The email
    // route is checked only for an address nobody has confirmed.
    void passwordResetBySmsAndEmail()
    {
        test::TempSupportDir dir;
        test::ServiceProcess service;
        QVERIFY(service.start());
        QVERIFY(service.registerAccount(QStringLiteral("03002220002")).ok());
        auto s = test::loadedSession();
        s->setBaseUrl(apiUrl(service));

        AuthResult r = await([&](AuthCallback done) {
            s->forgotPassword(QStringLiteral("03002220002"), QStringLiteral("sms"), nullptr, done);
        });
        QVERIFY(r.challenge);
        QCOMPARE(r.challenge->purpose, QStringLiteral("reset"));
        QCOMPARE(r.challenge->channel, QStringLiteral("sms"));
        const auto challenge = r.challenge;
        // The challenge names the reset request, and the code and the new password are sent
        // together, so there is no separate verify step.
        r = await([&](AuthCallback done) {
            s->resetPassword(challenge, service.lastCode(), QStringLiteral("newpass1"), nullptr, done);
        });
        QVERIFY(r.ok());
        QVERIFY(!s->signedIn()); // recovery never signs in
        r = await([&](AuthCallback done) {
            s->login(QStringLiteral("03002220002"), QStringLiteral("newpass1"), nullptr, done);
        });
        // Either outcome shows that the password was accepted: a direct sign-in, or a request for
        // a code.
        QVERIFY(r.ok() || r.challenge);

        // An address that is not confirmed gets the same answer, but nothing is sent.
        const int sent = service.messages().size();
        r = await(
            [&](AuthCallback done) { s->forgotPasswordByEmail(QStringLiteral("nobody@shop.pk"), nullptr, done); });
        QVERIFY(r.challenge);
        QCOMPARE(r.challenge->channel, QStringLiteral("email"));
        QCOMPARE(service.messages().size(), sent);
    }

    // One signed-in session adds a recovery address, then fails and succeeds at deleting its
    // account. The order matters: the deletion comes last because it ends the session.
    void recoveryEmailAndAccountDeletion()
    {
        test::TempSupportDir dir;
        test::ServiceProcess service;
        QVERIFY(service.start());
        auto s = test::loadedSession();
        s->setBaseUrl(apiUrl(service));
        QVERIFY(service.registerAccount(QStringLiteral("03003330003")).ok());
        AuthResult r = await([&](AuthCallback done) {
            s->login(QStringLiteral("03003330003"), QStringLiteral("secret1"), nullptr, done);
        });
        // The service may ask for a code at this login or not; both ways lead to the signed-in
        // state the rest needs.
        if (r.challenge) {
            const auto c = r.challenge;
            r = await([&](AuthCallback done) { s->verifyOtp(c, service.lastCode(), nullptr, done); });
        }
        QVERIFY(s->signedIn());

        // Changing the address takes the password again, and the address counts only after the
        // code sent to it is confirmed.
        r = await([&](AuthCallback done) {
            s->setRecoveryEmail(QStringLiteral("asad@shop.pk"), QStringLiteral("secret1"), nullptr, done);
        });
        QVERIFY(r.challenge);
        QCOMPARE(r.challenge->purpose, QStringLiteral("email"));
        QCOMPARE(r.challenge->channel, QStringLiteral("email"));
        const auto c = r.challenge;
        r = await([&](AuthCallback done) { s->verifyRecoveryEmail(c, service.lastCode(), nullptr, done); });
        QVERIFY(r.ok());
        QCOMPARE(s->recoveryEmail(), QStringLiteral("asad@shop.pk"));
        QVERIFY(s->recoveryEmailVerified());
        // The user record on disk must carry the new address too, or the next start would read
        // back the old one.
        QVERIFY(test::readPrefsFile(AppPaths::prefsFile())
                    .value(QStringLiteral("user"))
                    .toString()
                    .contains(QStringLiteral("asad@shop.pk")));

        // A refused deletion must leave the session exactly as usable as before.
        r = await([&](AuthCallback done) { s->deleteAccount(QStringLiteral("wrong-pass"), nullptr, done); });
        QVERIFY(r.apiError);
        QVERIFY(s->signedIn());
        r = await([&](AuthCallback done) { s->deleteAccount(QStringLiteral("secret1"), nullptr, done); });
        QVERIFY2(r.ok(), qPrintable(r.apiError ? r.apiError->message() : QString()));
        // A successful deletion also signs out locally and removes the stored user, so no separate
        // logout() is needed.
        QVERIFY(!s->signedIn());
        QVERIFY(!s->prefs().contains(QStringLiteral("user")));
    }

    // A failed connection has to reach the caller as an apiError marked as a network failure, so a
    // screen can tell it from a wrong password.
    void networkFailureIsReported()
    {
        test::TempSupportDir dir;
        auto s = test::loadedSession();
        s->setBaseUrl(test::ScriptedHttpServer::refusedBaseUrl());
        const AuthResult r = await([&](AuthCallback done) {
            s->login(QStringLiteral("03001234567"), QStringLiteral("secret1"), nullptr, done);
        });
        QVERIFY(r.apiError);
        QVERIFY(r.apiError->isNetwork());
        QVERIFY(!s->signedIn());
    }
};

// Service calls and waits need an event loop but no window, so the test runs on a
// QCoreApplication.
QTEST_GUILESS_MAIN(TestAuth)
#include "tst_auth.moc"
