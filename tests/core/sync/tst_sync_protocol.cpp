/*
 * Runs whole sync passes of SyncService against a scripted HTTP server and checks what is
 * requested, what is stored and what the service reports. Each test starts with a fresh folder,
 * server and signed-in session holding one unsent customer, and with good push and pull answers
 * already in place. A test scripts the ping answer and whatever else it needs, then builds its own
 * SyncService and runs a pass. A pass asks ping first, then pushes, then pulls, so a bad answer at
 * one step shows in which later requests and changes are absent.
 */
#include "core/db/app_db.h"
#include "core/i18n/translate.h"
#include "core/session/app_paths.h"
#include "core/session/secret_store.h"
#include "core/session/session.h"
#include "core/sync/sync_service.h"
#include "support/scripted_http_server.h"
#include "support/test_env.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

using namespace tovik;

// Answers the real service never gives (an old protocol, odd clocks, failures), from a
// scripted responder.
class TestSyncProtocol : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempSupportDir> m_dir;
    std::unique_ptr<test::ScriptedHttpServer> m_server;
    std::unique_ptr<Session> m_session;

    // The customer row has never been sent, so it is the 1 that the tests expect from pending()
    // when a pass fails to push.
    void signIn(const QString& baseUrl)
    {
        m_session = test::signedInSession(test::sampleUser(3));
        m_session->setBaseUrl(baseUrl);
        m_session->db()->exec(QStringLiteral("INSERT INTO customers (id, name, updated_at) VALUES ('c', 'C', 1)"));
    }

    // init() scripts no ping, so a test that needs a pass to get beyond that step calls this
    // before running it.
    void pingAnswers(const QByteArray& json) { m_server->onJson(QStringLiteral("/api/ping"), 200, json); }

    // syncNow() returns while the pass is still under way; the wait keeps the event loop turning
    // so that the replies can arrive.
    void runPass(SyncService& sync)
    {
        sync.syncNow();
        QTRY_VERIFY_WITH_TIMEOUT(!sync.busy(), 10000);
    }

private slots:
    // Runs before each test and each data row. The server must exist before signIn(), which needs
    // its address. The pull answer has no rows, a cursor for customers alone and no further pages,
    // so one pass makes one pull.
    void init()
    {
        m_dir = std::make_unique<test::TempSupportDir>();
        m_server = std::make_unique<test::ScriptedHttpServer>();
        signIn(m_server->baseUrl());
        m_server->onJson(QStringLiteral("/api/sync/push"), 200, "{\"ok\":true}");
        m_server->onJson(QStringLiteral("/api/sync/pull"), 200,
                         "{\"ok\":true,\"tables\":{},\"next\":{\"customers\":\"c-7\"},\"more\":false}");
    }

    // Undoes init() in reverse, the session going before the server and folder it was set up with.
    // Each SyncService is local to its test and so is gone before the session it refers to.
    void cleanup()
    {
        m_session.reset();
        m_server.reset();
        m_dir.reset();
    }

    // The other tests get through with versions 8 and 9, so 7 is just too old, and an answer
    // naming no version is treated the same way.
    void oldServiceStopsThePass_data()
    {
        QTest::addColumn<QByteArray>("ping");
        QTest::newRow("version 7") << QByteArray("{\"ok\":true,\"api_version\":7}");
        QTest::newRow("no version") << QByteArray("{\"ok\":true}");
    }

    // The version is checked before any data moves: no push or pull is sent, the customer stays
    // pending and no sync time is recorded.
    void oldServiceStopsThePass()
    {
        QFETCH(QByteArray, ping);
        pingAnswers(ping);
        SyncService sync(*m_session);
        runPass(sync);
        QCOMPARE(sync.lastError().value_or(QString()),
                 QStringLiteral("Server needs an update: upload the latest backend files (sync is paused, your data "
                                "is safe on this device)."));
        QVERIFY(m_server->requestsTo(QStringLiteral("/api/sync/push")).isEmpty());
        QVERIFY(m_server->requestsTo(QStringLiteral("/api/sync/pull")).isEmpty());
        QCOMPARE(sync.pending(), 1);
        QVERIFY(!sync.lastSync());
    }

    // The first pull asks from 0. The cursor c-7 from its answer must come back unchanged in the
    // second, though it is not a number, while settings, which was given no cursor, still asks
    // from 0. %5B and %5D are the encoded square brackets.
    void cursorsGoBackAsGiven()
    {
        pingAnswers("{\"ok\":true,\"api_version\":8}");
        SyncService sync(*m_session);
        runPass(sync);
        QVERIFY(!sync.lastError());
        runPass(sync);
        const auto pulls = m_server->requestsTo(QStringLiteral("/api/sync/pull"));
        QCOMPARE(pulls.size(), 2);
        QVERIFY(pulls[0].query.contains("since%5Bproducts%5D=0"));
        QVERIFY(pulls[1].query.contains("since%5Bcustomers%5D=c-7"));
        QVERIFY(pulls[1].query.contains("since%5Bsettings%5D=0"));
        QCOMPARE(pulls[0].headers.value("authorization"), QByteArray("Bearer tok"));
    }

    void serviceErrorBecomesLastError()
    {
        pingAnswers("{\"ok\":true,\"api_version\":9}");
        // Takes the place of the good push answer from init(). The message member is what the user
        // sees, not the error code beside it.
        m_server->onJson(QStringLiteral("/api/sync/push"), 500,
                         "{\"ok\":false,\"error\":\"server\",\"message\":\"Sync is down for maintenance\"}");
        SyncService sync(*m_session);
        runPass(sync);
        QCOMPARE(sync.lastError().value_or(QString()), QStringLiteral("Sync is down for maintenance"));
        QCOMPARE(sync.pending(), 1); // nothing was marked sent
    }

    // A pull page is decoded beside the screen; whatever is wrong with it ends the pass with a
    // reason and stores none of its rows.
    void badPageIsAnError_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("error");
        // A row that would be stored if the page were good, so its absence shows that the page was
        // refused as a whole.
        const QByteArray rows = "\"tables\":{\"customers\":[{\"id\":\"n\",\"name\":\"New\",\"updated_at\":5}]}";
        QTest::newRow("no cursors") << QByteArray("{\"ok\":true," + rows + "}")
                                    << QStringLiteral("Unexpected server response (no sync cursors)");
        QTest::newRow("not JSON") << QByteArray("<html>proxy error</html>")
                                  << QStringLiteral("Unexpected server response (not JSON)");
        // Dropping nine characters ends the text inside the key updated_at, with its brackets left
        // open.
        QTest::newRow("cut short") << QByteArray("{\"ok\":true,\"next\":{}," + rows.chopped(9))
                                   << QStringLiteral("Unexpected server response (not JSON)");
        // The status is 200 and the cursors are there, so the false ok alone must refuse the page,
        // and its message becomes the error.
        QTest::newRow("refused with 200")
            << QByteArray("{\"ok\":false,\"message\":\"Shop is blocked\",\"next\":{}," + rows + "}")
            << QStringLiteral("Shop is blocked");
    }

    // Ping and push succeed here, so the error can only come from the pull.
    void badPageIsAnError()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, error);
        pingAnswers("{\"ok\":true,\"api_version\":8}");
        m_server->onJson(QStringLiteral("/api/sync/pull"), 200, page);
        SyncService sync(*m_session);
        runPass(sync);
        QCOMPARE(sync.lastError().value_or(QString()), error);
        QVERIFY(!sync.lastSync());
        QCOMPARE(m_session->db()->scalar(QStringLiteral("SELECT COUNT(*) FROM customers WHERE id = 'n'")).toInt(), 0);
    }

    // A table this store does not know costs neither the pass nor the known rows of the same page.
    // The empty next is accepted too; only a page without that member is an error.
    void unknownTablesAreSkipped()
    {
        pingAnswers("{\"ok\":true,\"api_version\":8}");
        m_server->onJson(
            QStringLiteral("/api/sync/pull"), 200,
            "{\"ok\":true,\"tables\":{\"gossip\":[{\"id\":\"x\",\"updated_at\":1}],"
            "\"customers\":[{\"id\":\"n\",\"name\":\"New\",\"updated_at\":5}]},\"next\":{},\"more\":false}");
        SyncService sync(*m_session);
        runPass(sync);
        QVERIFY(!sync.lastError());
        QCOMPARE(m_session->db()->scalar(QStringLiteral("SELECT name FROM customers WHERE id = 'n'")).toString(),
                 QStringLiteral("New"));
    }

    void onePassAtATime()
    {
        m_server->on(QStringLiteral("/api/ping"),
                     {200, "{\"ok\":true,\"api_version\":8}", "application/json", false, 300});
        SyncService sync(*m_session);
        // Connected before syncNow() so that a signal sent during that call is counted.
        QSignalSpy spy(&sync, &SyncService::changed);
        sync.syncNow();
        QVERIFY(sync.busy());
        sync.syncNow(); // returns at once, not queued
        QTRY_VERIFY_WITH_TIMEOUT(!sync.busy(), 10000);
        // A second pass would have begun with a ping of its own.
        QCOMPARE(m_server->requestsTo(QStringLiteral("/api/ping")).size(), 1);
        QVERIFY(spy.count() >= 2);
    }

    void signedOutDoesNothing()
    {
        pingAnswers("{\"ok\":true,\"api_version\":8}");
        SyncService sync(*m_session);
        m_session->logout(false);
        // Made after the logout, so signals from the logout itself are not counted. From here on
        // neither call may send a signal or a request, not even a ping.
        QSignalSpy spy(&sync, &SyncService::changed);
        sync.syncNow();
        sync.refreshPending();
        QVERIFY(!sync.busy());
        QCOMPARE(spy.count(), 0);
        QCOMPARE(sync.pending(), 0);
        QVERIFY(m_server->requests().isEmpty());
    }

    // Being offline is an ordinary state for a till: the pass ends with no error to show, and the
    // unsent row is still counted.
    void networkFailureIsNoError()
    {
        m_session->setBaseUrl(test::ScriptedHttpServer::refusedBaseUrl());
        SyncService sync(*m_session);
        runPass(sync);
        QVERIFY(!sync.lastError());
        QCOMPARE(sync.pending(), 1);
    }

    // The offset is in milliseconds and positive when the server is ahead, which means the till is
    // behind. A difference of 90 seconds is let pass, while 3 minutes fast and 5 minutes slow are
    // reported.
    void wrongTillClockIsReported_data()
    {
        QTest::addColumn<qint64>("serverAhead");
        QTest::addColumn<QString>("word"); // empty: no warning
        QTest::newRow("in step") << qint64(0) << QString();
        QTest::newRow("till 90 s slow") << qint64(90000) << QString();
        QTest::newRow("till 5 min slow") << qint64(300000) << QStringLiteral("behind");
        QTest::newRow("till 3 min fast") << qint64(-180000) << QStringLiteral("ahead");
    }

    void wrongTillClockIsReported()
    {
        QFETCH(qint64, serverAhead);
        QFETCH(QString, word);
        // The server's time is made from this machine's clock plus the offset, so the result does
        // not depend on the actual time of day.
        pingAnswers(
            QStringLiteral("{\"ok\":true,\"api_version\":8,\"server_time\":%1}").arg(nowMs() + serverAhead).toUtf8());
        SyncService sync(*m_session);
        runPass(sync);
        if (word.isEmpty())
            QVERIFY(sync.clockWarning().isEmpty());
        else {
            QVERIFY2(sync.clockWarning().contains(word), qPrintable(sync.clockWarning()));
            QVERIFY(trUr(sync.clockWarning()) != sync.clockWarning()); // the status speaks Urdu too
        }
    }

    void startRunsAPassAndTheTimer()
    {
        pingAnswers("{\"ok\":true,\"api_version\":8}");
        SyncService sync(*m_session);
        sync.start();
        QVERIFY(sync.started());
        QTRY_VERIFY_WITH_TIMEOUT(!sync.busy(), 10000);
        // busy() would also be false if start() had run nothing; the recorded sync time shows that
        // a pass took place.
        QVERIFY(sync.lastSync());
        sync.start(); // a second start makes no second timer, only a pass
        // Called without waiting for the pass the second start began; started() must turn false
        // all the same.
        sync.dispose();
        QVERIFY(!sync.started());
    }
};

QTEST_GUILESS_MAIN(TestSyncProtocol)
#include "tst_sync_protocol.moc"
