/*
 * Sends requests through a real Session to a scripted HTTP responder and checks both what goes out
 * on the wire and what comes back to the caller. A test scripts its answers by path, issues a
 * request, then reads the ApiResult or the requests the server recorded. Server paths start with
 * /api while requests name only the tail, because the base URL supplies the prefix. Sign-in state
 * is shared between the session and its requests, so tests that depend on a token call signIn()
 * before sending.
 */
#include "api_test_env.h"

#include "core/session/api_client.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrlQuery>

using namespace tovik;
using tovik::test::ApiTestEnv;
using Response = tovik::test::ScriptedHttpServer::Response;

// Each test builds its own ApiTestEnv as a local, so the directory, session and server end with it
// and no token or preference reaches the next test or data row.
class ApiClientTest : public QObject {
    Q_OBJECT

private slots:
    // A row pairs a raw answer with the outcome expected of it. The body must parse as a JSON
    // object; after that both the status and the body's own ok member can turn the answer into a
    // failure.
    void envelope_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("error");
        const QByteArray json = "application/json";
        QTest::newRow("ok true is returned")
            << 200 << json << QByteArray(R"({"ok":true,"n":3})") << true << QString() << QString();
        // With no ok member the 200 status decides, so the object counts as a success.
        QTest::newRow("no ok member is returned")
            << 200 << json << QByteArray(R"({"n":3})") << true << QString() << QString();
        // An ok member of false outranks the 200 status, and the message and code are then taken
        // from the body.
        QTest::newRow("ok false under 200")
            << 200 << json << QByteArray(R"({"ok":false,"message":"No credits left","error":"no_sms_credits"})")
            << false << QStringLiteral("No credits left") << QStringLiteral("no_sms_credits");
        // A body that can't be read as JSON gives a message built from the status, here 500, and
        // the general code "error".
        QTest::newRow("500 html page") << 500 << QByteArray("text/html")
                                       << QByteArray("<html><body><h1>Internal Server Error</h1></body></html>")
                                       << false << QStringLiteral("Unexpected server response (500)")
                                       << QStringLiteral("error");
        QTest::newRow("200 that is not json")
            << 200 << QByteArray("text/plain") << QByteArray("hello") << false
            << QStringLiteral("Unexpected server response (200)") << QStringLiteral("error");
        // Valid JSON is not enough: an array has no members to read, so [1,2] is refused just like
        // plain text.
        QTest::newRow("200 json array") << 200 << json << QByteArray("[1,2]") << false
                                        << QStringLiteral("Unexpected server response (200)")
                                        << QStringLiteral("error");
        // 204 is a success status, but an empty body is not an object. An endpoint with nothing to
        // say has to answer {} to count as a success.
        QTest::newRow("empty body") << 204 << json << QByteArray() << false
                                    << QStringLiteral("Unexpected server response (204)") << QStringLiteral("error");
        // The body is a readable object this time, so the failure comes from the status and the
        // wording is "Request failed", not "Unexpected server response".
        QTest::newRow("422 without message")
            << 422 << json << QByteArray("{}") << false << QStringLiteral("Request failed") << QStringLiteral("error");
        QTest::newRow("422 with message")
            << 422 << json << QByteArray(R"({"message":"Phone already registered","error":"phone_taken"})") << false
            << QStringLiteral("Phone already registered") << QStringLiteral("phone_taken");
        // An empty message and a null error count as absent, so both defaults apply.
        QTest::newRow("400 empty message") << 400 << json << QByteArray(R"({"message":"","error":null})") << false
                                           << QStringLiteral("Request failed") << QStringLiteral("error");
    }
    // Plays one row through a GET and checks the result from both sides: the accessors for callers
    // that test ok(), and value() for callers that rely on exceptions.
    void envelope()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        QFETCH(QString, error);
        ApiTestEnv env;
        env.server.on(QStringLiteral("/api/ping"), Response::with(status, body, contentType));
        const auto r = env.call(QStringLiteral("GET"), QStringLiteral("ping"));
        // call() gives an empty optional when no answer came in time, so this check has to precede
        // the dereferences below.
        QVERIFY(r);
        QCOMPARE(r->ok(), ok);
        if (ok) {
            // The data is the whole parsed body: for the first row that is ok and n together, with
            // the ok member not stripped.
            QCOMPARE(r->data(), QJsonDocument::fromJson(body).object());
            return;
        }
        QCOMPARE(r->error().message(), message);
        QCOMPARE(r->error().error(), error);
        // An answer did arrive, so even a broken one must not look like a lost connection.
        QVERIFY(!r->error().isNetwork());
        QVERIFY_THROWS_EXCEPTION(ApiException, r->value());
    }

    // The recorded request must carry the token given to signIn() as a Bearer header and the JSON
    // content type.
    void postSendsHeadersAndBody()
    {
        ApiTestEnv env;
        env.signIn(QStringLiteral("secret-token"));
        env.server.onJson(QStringLiteral("/api/sms/send"), 200, R"({"balance":9})");
        const QJsonObject body{{QStringLiteral("kind"), QStringLiteral("credit")},
                               {QStringLiteral("text"), QStringLiteral("Salam \u0627")}};
        const auto r = env.call(QStringLiteral("POST"), QStringLiteral("sms/send"), ApiArgs{body, {}});
        QVERIFY(r && r->ok());
        const auto seen = env.server.requestsTo(QStringLiteral("/api/sms/send"));
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].method, QByteArray("POST"));
        QCOMPARE(seen[0].headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(seen[0].headers.value("authorization"), QByteArray("Bearer secret-token"));
        // Parsed objects are compared, not bytes, so spacing and member order in the sent JSON
        // don't matter.
        QCOMPARE(QJsonDocument::fromJson(seen[0].body).object(), body);
    }

    // A POST without a body still sends {}, so the service can parse each POST as an object.
    void postWithoutBodySendsEmptyObjectAndNoTokenWhenSignedOut()
    {
        ApiTestEnv env;
        env.server.onJson(QStringLiteral("/api/auth/login"), 200, "{}");
        QVERIFY(env.call(QStringLiteral("POST"), QStringLiteral("auth/login")));
        const auto seen = env.server.requestsTo(QStringLiteral("/api/auth/login"));
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].body, QByteArray("{}"));
        // Signed out, the header must be absent altogether, not present with an empty token.
        QVERIFY(!seen[0].headers.contains("authorization"));
    }

    // Each POST is one request with a key of its own (the caller's when it gives one); a GET
    // changes nothing and carries none.
    void postsCarryAnIdempotencyKey()
    {
        ApiTestEnv env;
        env.signIn();
        for (const char* path : {"/api/sync/push", "/api/sms/send", "/api/me"})
            env.server.onJson(QString::fromLatin1(path), 200, "{}");
        // The two pushes are identical, but the first is answered before the second is sent, so
        // they are separate requests and need different keys.
        QVERIFY(env.call(QStringLiteral("POST"), QStringLiteral("sync/push")));
        QVERIFY(env.call(QStringLiteral("POST"), QStringLiteral("sync/push")));
        // The third member of ApiArgs is the caller's own key, which must reach the service
        // unchanged.
        QVERIFY(env.call(QStringLiteral("POST"), QStringLiteral("sms/send"), ApiArgs{{}, {}, QStringLiteral("k-1")}));
        QVERIFY(env.call(QStringLiteral("GET"), QStringLiteral("me")));
        const auto pushes = env.server.requestsTo(QStringLiteral("/api/sync/push"));
        QCOMPARE(pushes.size(), 2);
        // 32 lower-case hex digits at 4 bits each make a 128-bit key.
        static const QRegularExpression hex128(QStringLiteral("^[0-9a-f]{32}$"));
        for (const auto& push : pushes)
            QVERIFY2(hex128.match(QString::fromLatin1(push.headers.value("idempotency-key"))).hasMatch(),
                     push.headers.value("idempotency-key").constData());
        QVERIFY(pushes[0].headers.value("idempotency-key") != pushes[1].headers.value("idempotency-key"));
        QCOMPARE(env.server.requestsTo(QStringLiteral("/api/sms/send")).value(0).headers.value("idempotency-key"),
                 QByteArray("k-1"));
        QVERIFY(!env.server.requestsTo(QStringLiteral("/api/me")).value(0).headers.contains("idempotency-key"));
    }

    // A POST that got no answer, sent again as it was, is the same request and keeps its key; any
    // answer ends that, and another body is another request.
    void samePostAfterNoAnswerKeepsItsKey()
    {
        ApiTestEnv env;
        env.signIn();
        Response silent;
        silent.neverAnswer = true;
        env.server.on(QStringLiteral("/api/auth/login"), silent);
        // The first number is the GET time-out and the second the POST one. At 150 ms the silent
        // answers below end quickly.
        env.session->api().setTimeouts(5000, 150);
        const QJsonObject body{{QStringLiteral("phone"), QStringLiteral("03001234567")}};
        const ApiArgs same{body, {}};
        // Both sends time out as network failures. The service may have acted on either, which is
        // why the key has to stay the same.
        QVERIFY(env.call(QStringLiteral("POST"), QStringLiteral("auth/login"), same)->error().isNetwork());
        QVERIFY(env.call(QStringLiteral("POST"), QStringLiteral("auth/login"), same)->error().isNetwork());
        // Scripting the path again replaces the silent response, so the next send is answered.
        env.server.onJson(QStringLiteral("/api/auth/login"), 200, "{}");
        QVERIFY(env.call(QStringLiteral("POST"), QStringLiteral("auth/login"), same)->ok());
        QVERIFY(env.call(QStringLiteral("POST"), QStringLiteral("auth/login"), same)->ok());
        QVERIFY(env.call(QStringLiteral("POST"), QStringLiteral("auth/login"),
                         ApiArgs{QJsonObject{{QStringLiteral("phone"), QStringLiteral("03007654321")}}, {}})
                    ->ok());
        // With letters for keys, the five sends should show A, A, A, B, C: two time-outs and the
        // first answer share A, the repeat after that answer gets B, and the other phone number
        // gets C.
        QList<QByteArray> keys;
        for (const auto& seen : env.server.requestsTo(QStringLiteral("/api/auth/login")))
            keys << seen.headers.value("idempotency-key");
        QCOMPARE(keys.size(), 5);
        QCOMPARE(keys[1], keys[0]);
        QCOMPARE(keys[2], keys[0]); // answered now: the first press's outcome
        QVERIFY(keys[3] != keys[0]);
        QVERIFY(keys[4] != keys[3]);
    }

    // Checks that query items survive encoding and decoding, whatever characters they hold.
    void getEncodesQuery()
    {
        ApiTestEnv env;
        env.server.onJson(QStringLiteral("/api/sync/pull"), 200, "{}");
        // A raw & or = would split the value into further items, and the brackets and é need
        // encoding too.
        const QMap<QString, QString> query{{QStringLiteral("since[sales]"), QStringLiteral("1700000000000")},
                                           {QStringLiteral("reference"), QStringLiteral("a+b&c=d é")}};
        QVERIFY(env.call(QStringLiteral("GET"), QStringLiteral("sync/pull"), ApiArgs{std::nullopt, query}));
        const auto seen = env.server.requestsTo(QStringLiteral("/api/sync/pull"));
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].method, QByteArray("GET"));
        // Form decoding reads + as a space, so the space and the plus must both be
        // percent-encoded, as %20 and %2B.
        QVERIFY2(!seen[0].query.contains(' ') && !seen[0].query.contains('+'), seen[0].query.constData());
        const QUrlQuery parsed(QString::fromLatin1(seen[0].query));
        // The key is looked up in its encoded form, since%5Bsales%5D for since[sales], while
        // FullyDecoded turns the value back into plain text.
        for (auto it = query.begin(); it != query.end(); ++it)
            QCOMPARE(parsed.queryItemValue(QString::fromLatin1(QUrl::toPercentEncoding(it.key())), QUrl::FullyDecoded),
                     it.value());
    }

    // A 401 to a request sent with the current token ends the session before the continuation
    // runs, so a caller already sees the signed-out state.
    void unauthorizedWhileSignedInSignsOutFirst()
    {
        ApiTestEnv env;
        env.signIn();
        // Services often name the scheme; the client must still read the body.
        Response expired = Response::with(401, R"({"message":"Session expired","error":"unauthorized"})");
        expired.extraHeaders = "WWW-Authenticate: Bearer\r\n";
        env.server.on(QStringLiteral("/api/me"), expired);
        // QPointer becomes null when its object is destroyed, so it can show later that the
        // database object is gone and not merely released by the session.
        QPointer<AppDb> db = env.session->db();
        QSignalSpy changed(env.session.get(), &Session::changed);
        bool signedOutBeforeAnswer = false;
        std::optional<ApiResult> out;
        // request() is used directly because the sign-in state must be sampled inside the
        // continuation; a look after the wait could not tell which came first.
        env.session->request(QStringLiteral("GET"), QStringLiteral("me"), {}, nullptr, [&](const ApiResult& r) {
            signedOutBeforeAnswer = !env.session->signedIn();
            out = r;
        });
        QTRY_VERIFY(out.has_value());
        QVERIFY(signedOutBeforeAnswer);
        QCOMPARE(out->error().message(), QStringLiteral("Session expired"));
        QCOMPARE(out->error().error(), QStringLiteral("unauthorized"));
        QVERIFY(!env.session->token());
        QVERIFY(!env.session->secrets().read(QStringLiteral("token")));
        QVERIFY(db.isNull()); // closed and gone
        QVERIFY(changed.count() >= 1);
        for (const char* key : {"token", "user", "plan", "sync_state"})
            QVERIFY2(!env.session->prefs().contains(QString::fromLatin1(key)), key);
        // Reading the file shows that the removal reached the disk and not just the copy in
        // memory.
        const QJsonObject onDisk = tovik::test::readPrefsFile(env.session->prefs().path());
        QVERIFY(!onDisk.contains(QStringLiteral("user")) && !onDisk.contains(QStringLiteral("sync_state")));
        // The device id has to outlive a sign-out, so the clean-up must remove chosen keys and not
        // the whole file.
        QVERIFY(onDisk.contains(QStringLiteral("device_uid")));
        // The service has already refused this token, so no logout call may follow. The wait gives
        // a stray one time to arrive.
        QTest::qWait(100);
        QVERIFY(env.server.requestsTo(QStringLiteral("/api/auth/logout")).isEmpty());
    }

    // Without a token a 401 is only a refused login: the caller gets the error, changed() is not
    // emitted and the stored owner stays.
    void unauthorizedWhileSignedOutChangesNothing()
    {
        ApiTestEnv env;
        env.session->prefs().setInt(QStringLiteral("owner_id"), 42);
        env.server.onJson(QStringLiteral("/api/auth/login"), 401,
                          R"({"message":"Wrong password","error":"bad_login"})");
        QSignalSpy changed(env.session.get(), &Session::changed);
        const auto r = env.call(QStringLiteral("POST"), QStringLiteral("auth/login"));
        QVERIFY(r && !r->ok());
        QCOMPARE(r->error().message(), QStringLiteral("Wrong password"));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(env.session->ownerId(), std::optional<qint64>(42));
        QTest::qWait(50);
        QVERIFY(env.server.requestsTo(QStringLiteral("/api/auth/logout")).isEmpty());
    }

    // A 401 counts only against the token its request was sent with. Otherwise a late answer to
    // the old session would throw out a user who has just signed in again.
    void lateUnauthorizedForAnOldTokenKeepsTheNewSignIn()
    {
        ApiTestEnv env;
        env.signIn(QStringLiteral("old"));
        Response slow = Response::with(401, R"({"message":"Session expired"})");
        // 200 ms leaves room to sign out and in again while the request is still under way.
        slow.delayMs = 200;
        env.server.on(QStringLiteral("/api/me"), slow);
        std::optional<ApiResult> out;
        env.session->request(QStringLiteral("GET"), QStringLiteral("me"), {}, nullptr,
                             [&out](const ApiResult& r) { out = r; });
        env.session->logout(false);
        env.signIn(QStringLiteral("new"));
        QTRY_VERIFY(out.has_value());
        // The caller still gets the failure; only the sign-out is held back.
        QVERIFY(!out->ok());
        QVERIFY(env.session->signedIn());
        QCOMPARE(env.session->token(), std::optional<QString>(QStringLiteral("new")));
    }

    // The method under test gets 150 ms and the other 5000 ms, so using the wrong limit shows up
    // in the elapsed time.
    void timeouts_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("getMs");
        QTest::addColumn<int>("postMs");
        QTest::newRow("GET uses its own time-out") << QStringLiteral("GET") << 150 << 5000;
        QTest::newRow("POST uses its own time-out") << QStringLiteral("POST") << 5000 << 150;
    }
    void timeouts()
    {
        QFETCH(QString, method);
        QFETCH(int, getMs);
        QFETCH(int, postMs);
        ApiTestEnv env;
        Response silent;
        silent.neverAnswer = true;
        env.server.on(QStringLiteral("/api/ping"), silent);
        env.session->api().setTimeouts(getMs, postMs);
        QElapsedTimer clock;
        clock.start();
        const auto r = env.call(method, QStringLiteral("ping"));
        QVERIFY(r && !r->ok());
        QVERIFY(r->error().isNetwork());
        // A time-out is worded like a lost connection, the same as a refused one.
        QCOMPARE(r->error().message(), QStringLiteral("No internet connection"));
        // The lower bound is 140, not 150, to allow for a timer that fires slightly early.
        QVERIFY(clock.elapsed() >= 140);
        // 3000 lies between the two limits: a slow machine still passes, the 5000 ms limit does
        // not.
        QVERIFY2(clock.elapsed() < 3000, "the other method's time-out was used");
    }

    // A refused connection must give the code "network", which keeps it apart from the "error" of
    // an unreadable answer.
    void refusedConnectionIsNetwork()
    {
        ApiTestEnv env;
        env.session->setBaseUrl(tovik::test::ScriptedHttpServer::refusedBaseUrl());
        const auto r = env.call(QStringLiteral("GET"), QStringLiteral("ping"));
        QVERIFY(r && !r->ok());
        QVERIFY(r->error().isNetwork());
        QCOMPARE(r->error().message(), QStringLiteral("No internet connection"));
        QCOMPARE(r->error().error(), QStringLiteral("network"));
    }

    // The fourth argument of request() is the receiver. Once it is deleted the continuation must
    // not run, as it may refer to members of that object.
    void answerForAClosedReceiverIsDropped()
    {
        ApiTestEnv env;
        Response slow = Response::with(200, "{}");
        slow.delayMs = 100;
        env.server.on(QStringLiteral("/api/ping"), slow);
        auto* screen = new QObject;
        bool called = false;
        env.session->request(QStringLiteral("GET"), QStringLiteral("ping"), {}, screen,
                             [&called](const ApiResult&) { called = true; });
        delete screen;
        // The request must really have reached the server, or called would stay false simply
        // because nothing was sent.
        QTRY_COMPARE(env.server.requests().size(), 1);
        // 300 ms is well past the 100 ms delay, so the answer has had time to come in and be
        // dropped.
        QTest::qWait(300);
        QVERIFY(!called);
    }
};

// Networking needs an event loop but no window, so a QCoreApplication is enough. The moc include
// below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(ApiClientTest)
#include "tst_api_client.moc"
