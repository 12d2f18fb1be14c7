/*
 * Checks the session calls built on top of the request layer: signing out, refreshing the account
 * record and fetching the legal texts. Each test signs in if it needs to, scripts the service's
 * answer and compares session state, stored preferences and recorded requests. Local effects are
 * checked apart from network ones, since signing out must work whatever the service does.
 */
#include "api_test_env.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace tovik;
using tovik::test::ApiTestEnv;

namespace {
// Serves both as the scripted body and, once parsed, as the expected result.
const QByteArray kLegal = R"({"terms":[["Use","Be fair."]],"updated":"1 May 2027"})";
}

class ApiSessionTest : public QObject {
    Q_OBJECT

private slots:
    // Local sign-out and the call to the service are separate steps: the first is complete on
    // return, the second goes out afterwards.
    void logoutSignsOutAtOnceAndTellsTheService()
    {
        ApiTestEnv env;
        env.signIn(QStringLiteral("tok-9"));
        env.session->prefs().setInt(QStringLiteral("owner_id"), 42);
        env.session->setPref(QStringLiteral("shop_name"), QStringLiteral("Corner Shop"));
        env.server.onJson(QStringLiteral("/api/auth/logout"), 200, "{}");
        QPointer<AppDb> db = env.session->db();
        QSignalSpy changed(env.session.get(), &Session::changed);

        env.session->logout();
        // Local sign-out is done before the call returns.
        QVERIFY(!env.session->signedIn());
        QVERIFY(db.isNull());
        QVERIFY(env.session->unlocked());
        QVERIFY(env.session->staff().isEmpty());
        QVERIFY(!env.session->operatorRow());
        // One sign-out emits one signal, although several pieces of state change.
        QCOMPARE(changed.count(), 1);
        // The shop name and owner id survive, so the next sign-in can tell whether the account is
        // the same.
        QCOMPARE(env.session->shopName(), QStringLiteral("Corner Shop"));
        QCOMPARE(env.session->ownerId(), std::optional<qint64>(42));

        QTRY_COMPARE(env.server.requestsTo(QStringLiteral("/api/auth/logout")).size(), 1);
        const auto seen = env.server.requestsTo(QStringLiteral("/api/auth/logout")).first();
        QCOMPARE(seen.method, QByteArray("POST"));
        QCOMPARE(seen.body, QByteArray("{}"));
        // The session has already dropped its token here, so the logout call must carry the one
        // held before.
        QCOMPARE(seen.headers.value("authorization"), QByteArray("Bearer tok-9"));
        QCOMPARE(seen.headers.value("content-type"), QByteArray("application/json"));
    }

    void logoutOfflineStillSignsOut()
    {
        ApiTestEnv env;
        env.signIn();
        // The address changes after signIn(), so only the logout call meets the refused
        // connection.
        env.session->setBaseUrl(tovik::test::ScriptedHttpServer::refusedBaseUrl());
        env.session->logout();
        QVERIFY(!env.session->signedIn());
        QTest::qWait(100); // the failed call must stay unseen
        QVERIFY(!env.session->signedIn());
    }

    // Leftover sync state is cleared even with nobody signed in, but without a token there is
    // nothing to tell the service.
    void logoutWhileSignedOutSendsNothing()
    {
        ApiTestEnv env;
        env.session->prefs().setString(QStringLiteral("sync_state"), QStringLiteral("{}"));
        env.session->logout();
        QVERIFY(!env.session->prefs().contains(QStringLiteral("sync_state")));
        QTest::qWait(100);
        QVERIFY(env.server.requests().isEmpty());
    }

    void refreshAccountRecordReplacesThePlan()
    {
        ApiTestEnv env;
        env.signIn();
        env.server.onJson(QStringLiteral("/api/me"), 200, R"({"plan":{"sms_balance":120,"name":"Pro"}})");
        QSignalSpy changed(env.session.get(), &Session::changed);
        bool done = false;
        env.session->refreshAccountRecord(nullptr, [&done] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(env.session->smsBalance(), 120);
        QCOMPARE(changed.count(), 1);
        // The plan is stored as JSON text in one preference, so members such as name are kept
        // along with the balance.
        const QJsonObject stored =
            QJsonDocument::fromJson(env.session->prefs().getString(QStringLiteral("plan"))->toUtf8()).object();
        QCOMPARE(stored.value(QStringLiteral("name")).toString(), QStringLiteral("Pro"));
    }

    // In each row the stored plan must stay as it was. The last one is a successful answer whose
    // plan is a number and not an object.
    void refreshAccountRecordSwallowsErrors_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("service error") << 500 << QByteArray("<html></html>");
        QTest::newRow("ok false") << 200 << QByteArray(R"({"ok":false,"message":"Busy"})");
        QTest::newRow("no plan object") << 200 << QByteArray(R"({"plan":7})");
    }
    void refreshAccountRecordSwallowsErrors()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        ApiTestEnv env;
        env.signIn();
        env.server.onJson(QStringLiteral("/api/me"), status, body);
        QSignalSpy changed(env.session.get(), &Session::changed);
        bool done = false;
        env.session->refreshAccountRecord(nullptr, [&done] { done = true; });
        // The callback must run on failure too, or a caller waiting for it would hang.
        QTRY_VERIFY(done);
        // 5 is the balance signIn() put in place.
        QCOMPARE(env.session->smsBalance(), 5);
        QCOMPARE(changed.count(), 0);
        QVERIFY(env.session->signedIn());
    }

    void legalTextsCachesAndFallsBack()
    {
        ApiTestEnv env;
        auto fetch = [&env] {
            // The outer optional tells whether the callback ran, the inner one whether there were
            // texts to give.
            std::optional<std::optional<QJsonObject>> out;
            env.session->legalTexts(nullptr, [&out](const std::optional<QJsonObject>& r) { out = r; });
            if (!QTest::qWaitFor([&out] { return out.has_value(); }, 10000))
                qWarning("no answer within 10 s");
            return out.value_or(std::nullopt);
        };
        // Offline on first use: nothing to answer with.
        env.server.onJson(QStringLiteral("/api/legal"), 503, "<html>down</html>");
        // Nothing is cached yet, so a 503 yields an empty result.
        QVERIFY(!fetch());

        env.server.onJson(QStringLiteral("/api/legal"), 200, kLegal);
        const auto fresh = fetch();
        QVERIFY(fresh);
        QCOMPARE(*fresh, QJsonDocument::fromJson(kLegal).object());
        // Already on disk when the answer is handed over.
        const QJsonObject onDisk = tovik::test::readPrefsFile(env.session->prefs().path());
        QCOMPARE(QJsonDocument::fromJson(onDisk.value(QStringLiteral("legal_cache")).toString().toUtf8()).object(),
                 *fresh);

        // With the service out of reach, the answer can only come from the copy saved by the
        // previous fetch.
        env.session->setBaseUrl(tovik::test::ScriptedHttpServer::refusedBaseUrl());
        const auto cached = fetch();
        QVERIFY(cached);
        QCOMPARE(*cached, *fresh);
    }
};

QTEST_GUILESS_MAIN(ApiSessionTest)
#include "tst_api_session.moc"
