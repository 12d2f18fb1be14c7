// Answers lost on the way back to the till: the service answers, the connection closes before
// the till hears it, and Qt's network layer sends the same request again by itself. The till
// must end where the first request left it, and nothing may happen twice.
#include "core/db/app_db.h"
#include "core/db/db_util.h"
#include "core/session/session.h"
#include "server/service_harness.h"
#include "support/recording_proxy.h"
#include "support/test_env.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

using namespace tovik;

namespace {

template <typename Op> AuthResult await(Op op)
{
    std::optional<AuthResult> out;
    op([&out](const AuthResult& r) { out = r; });
    if (!QTest::qWaitFor([&out] { return out.has_value(); }, 20000))
        return AuthResult{ApiException(QStringLiteral("test timed out"), QStringLiteral("timeout")), {}, nullptr};
    return *out;
}

QString why(const AuthResult& r) { return r.apiError ? r.apiError->message() : r.failure; }

QString freshPhone()
{
    static quint32 next = QRandomGenerator::global()->bounded(1000000u, 8000000u);
    return QStringLiteral("0302%1").arg(next++, 7, 10, QLatin1Char('0'));
}

const QString kPassword = QStringLiteral("secret1");

// One installation of the till, talking to the service through a proxy that can lose answers.
struct Till {
    explicit Till(quint16 servicePort)
    {
        proxy.setTarget(servicePort);
        session->setBaseUrl(proxy.baseUrl());
    }

    test::TempSupportDir dir;
    std::unique_ptr<Session> session = test::loadedSession();
    test::RecordingProxy proxy;

    // "register": a new shop; "login": an account made on another till, so this one is a new device.
    AuthResult start(const QString& purpose, const QString& phone, test::ServiceProcess& service)
    {
        if (purpose == QLatin1String("login")) {
            if (!service.registerAccount(phone, kPassword, QStringLiteral("another-till")).ok())
                return AuthResult::fromError(ApiException(QStringLiteral("no account"), QStringLiteral("test")));
            return await([&](AuthCallback done) { session->login(phone, kPassword, nullptr, done); });
        }
        return await([&](AuthCallback done) {
            session->registerAccount(QString(), QStringLiteral("Bilal"), kPassword, phone,
                                     QStringLiteral("Bilal Traders"), nullptr, done);
        });
    }

    // Qt sent the request twice, with one key, and the first answer never came.
    void checkResent(const QString& path)
    {
        const auto seen = proxy.requestsTo(path);
        QCOMPARE(proxy.lost(), 1);
        QCOMPARE(seen.size(), 2);
        QVERIFY(!seen[0].headers.value("idempotency-key").isEmpty());
        QCOMPARE(seen[1].headers.value("idempotency-key"), seen[0].headers.value("idempotency-key"));
        QCOMPARE(seen[1].body, seen[0].body);
    }
};

} // namespace

class TestLostAnswers : public QObject {
    Q_OBJECT

    test::ServiceProcess service; // every one-time code on

    qsizetype plainSms() const
    {
        qsizetype n = 0;
        for (const QJsonObject& m : service.messages())
            n += m.value(QStringLiteral("code")).toString().isEmpty();
        return n;
    }

private slots:
    void initTestCase() { QVERIFY(service.start()); }

    void purposes_data()
    {
        QTest::addColumn<QString>("purpose");
        QTest::addColumn<QString>("verifyPath");
        QTest::addColumn<QString>("startPath");
        QTest::newRow("registration") << QStringLiteral("register") << QStringLiteral("/api/auth/register/verify")
                                      << QStringLiteral("/api/auth/register");
        QTest::newRow("new device") << QStringLiteral("login") << QStringLiteral("/api/auth/login/verify")
                                    << QStringLiteral("/api/auth/login");
    }

    // The code was taken and the account made (or the device trusted) by the first request; its
    // repeat must not answer "This request has expired".
    void codeVerifiedWhoseAnswerWasLost_data() { purposes_data(); }
    void codeVerifiedWhoseAnswerWasLost()
    {
        QFETCH(QString, purpose);
        QFETCH(QString, verifyPath);
        const QString phone = freshPhone();
        Till till(service.port());
        AuthResult r = till.start(purpose, phone, service);
        QVERIFY2(r.challenge, qPrintable(why(r)));
        QCOMPARE(r.challenge->purpose, purpose);
        const auto challenge = r.challenge;
        till.proxy.loseAnswers(verifyPath);
        r = await([&](AuthCallback done) { till.session->verifyOtp(challenge, service.lastCode(), nullptr, done); });
        QVERIFY2(r.ok(), qPrintable(why(r)));
        QVERIFY(till.session->signedIn());
        till.checkResent(verifyPath);
        // The account is there and trusts this till: a sign-in from it needs no code.
        const test::Reply again = service.login(phone, kPassword, till.session->deviceUid());
        QVERIFY2(again.ok(), qPrintable(again.message()));
        QVERIFY(again.json.contains(QStringLiteral("token")));
    }

    // Every answer lost, so the till says there is no connection; the same press again once the
    // network is back is the same request: one code, and the code that was taken signs in.
    void samePressAgainAfterNoAnswer_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("path");
        QTest::newRow("registration") << QStringLiteral("register") << QStringLiteral("/api/auth/register");
        QTest::newRow("new-device sign-in") << QStringLiteral("login") << QStringLiteral("/api/auth/login");
        QTest::newRow("code") << QStringLiteral("verify") << QStringLiteral("/api/auth/register/verify");
    }
    void samePressAgainAfterNoAnswer()
    {
        QFETCH(QString, step);
        QFETCH(QString, path);
        const QString phone = freshPhone();
        Till till(service.port());
        if (step == QLatin1String("login"))
            QVERIFY(service.registerAccount(phone, kPassword, QStringLiteral("another-till")).ok());
        const auto press = [&](const OtpChallengePtr& challenge, const QString& code) {
            if (step == QLatin1String("login"))
                return await([&](AuthCallback done) { till.session->login(phone, kPassword, nullptr, done); });
            if (step == QLatin1String("register") || !challenge)
                return await([&](AuthCallback done) {
                    till.session->registerAccount(QString(), QStringLiteral("Bilal"), kPassword, phone,
                                                  QStringLiteral("Bilal Traders"), nullptr, done);
                });
            return await([&](AuthCallback done) { till.session->verifyOtp(challenge, code, nullptr, done); });
        };
        OtpChallengePtr challenge;
        QString code;
        if (step == QLatin1String("verify")) {
            challenge = press({}, {}).challenge;
            QVERIFY(challenge);
            code = service.lastCode();
        }
        const qsizetype before = service.messages().size();
        till.proxy.loseAnswers(path, 100);
        AuthResult r = press(challenge, code);
        QVERIFY(r.apiError && r.apiError->isNetwork());
        till.proxy.keepAnswers(path);
        r = press(challenge, code);
        QVERIFY2(r.ok(), qPrintable(why(r)));
        const auto seen = till.proxy.requestsTo(path);
        QVERIFY(seen.size() >= 3);
        for (const auto& request : seen)
            QCOMPARE(request.headers.value("idempotency-key"), seen[0].headers.value("idempotency-key"));
        if (step != QLatin1String("verify")) {
            QVERIFY(r.challenge);
            QCOMPARE(service.messages().size(), before + 1);
            const auto got = r.challenge;
            r = await([&](AuthCallback done) { till.session->verifyOtp(got, service.lastCode(), nullptr, done); });
            QVERIFY2(r.ok(), qPrintable(why(r)));
        }
        QVERIFY(till.session->signedIn());
    }

    // A registration or a sign-in on a new device whose answer was lost sends one code, and
    // that code verifies the challenge the till got.
    void oneCodeWhenTheChallengeWasLost_data() { purposes_data(); }
    void oneCodeWhenTheChallengeWasLost()
    {
        QFETCH(QString, purpose);
        QFETCH(QString, startPath);
        const QString phone = freshPhone();
        Till till(service.port());
        if (purpose == QLatin1String("login"))
            QVERIFY(service.registerAccount(phone, kPassword, QStringLiteral("another-till")).ok());
        const qsizetype before = service.messages().size();
        till.proxy.loseAnswers(startPath);
        AuthResult r = purpose == QLatin1String("login")
                           ? await([&](AuthCallback done) { till.session->login(phone, kPassword, nullptr, done); })
                           : till.start(purpose, phone, service);
        QVERIFY2(r.challenge, qPrintable(why(r)));
        till.checkResent(startPath);
        QCOMPARE(service.messages().size(), before + 1);
        const auto challenge = r.challenge;
        r = await([&](AuthCallback done) { till.session->verifyOtp(challenge, service.lastCode(), nullptr, done); });
        QVERIFY2(r.ok(), qPrintable(why(r)));
        QVERIFY(till.session->signedIn());
    }

    // A paid SMS whose answer was lost is sent and paid for once.
    void smsWhoseAnswerWasLostIsSentOnce()
    {
        const QString phone = freshPhone();
        Till till(service.port());
        AuthResult r = till.start(QStringLiteral("register"), phone, service);
        QVERIFY(r.challenge);
        const auto challenge = r.challenge;
        r = await([&](AuthCallback done) { till.session->verifyOtp(challenge, service.lastCode(), nullptr, done); });
        QVERIFY2(r.ok(), qPrintable(why(r)));
        QProcess admin;
        admin.start(QStringLiteral(TOVIK_SERVICE_BIN),
                    {QStringLiteral("admin"), QStringLiteral("--db"), service.db(), QStringLiteral("credits"),
                     QStringLiteral("add"), phone, QStringLiteral("5")});
        QVERIFY(admin.waitForFinished(20000));
        QCOMPARE(admin.exitCode(), 0);

        const qsizetype before = plainSms();
        till.proxy.loseAnswers(QStringLiteral("/api/sms/send"));
        std::optional<ApiResult> sent;
        qint64 balance = -1;
        till.session->sendSms(QStringLiteral("credit_reminder"), QStringLiteral("0300-1234567"),
                              QStringLiteral("Please pay PKR 1,200."), newId(), nullptr,
                              [&](const ApiResult& result, qint64 left) {
                                  sent = result;
                                  balance = left;
                              });
        QVERIFY(QTest::qWaitFor([&] { return sent.has_value(); }, 20000));
        QVERIFY2(sent->ok(), sent->ok() ? "" : qPrintable(sent->error().message()));
        till.checkResent(QStringLiteral("/api/sms/send"));
        QCOMPARE(balance, 4);
        QCOMPARE(plainSms(), before + 1);
    }
};

QTEST_GUILESS_MAIN(TestLostAnswers)
#include "tst_lost_answers.moc"
