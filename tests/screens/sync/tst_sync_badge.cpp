/*
 * Runs a real sync service against a scripted local HTTP server and checks what the badge and the
 * status block show before, during and after a pass. The setup gives each test its own support
 * folder, server and signed-in session, with push and pull already answered; each test then adds
 * the ping answer that decides how its pass ends. Passes finish asynchronously, so the tests wait
 * for busy() to turn false before they read the outcome.
 */
#include "core/db/app_db.h"
#include "core/i18n/translate.h"
#include "core/session/app_paths.h"
#include "core/session/secret_store.h"
#include "core/session/session.h"
#include "core/sync/sync_service.h"
#include "screens/home_screen/sync_status_block.h"
#include "screens/sync_badge/sync_badge.h"
#include "screens/ui/toast_bar.h"
#include "support/scripted_http_server.h"
#include "support/test_env.h"

#include <QJsonDocument>
#include <QtTest>

using namespace tovik;

class TestSyncBadge : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempSupportDir> m_dir;
    std::unique_ptr<test::ScriptedHttpServer> m_server;
    std::unique_ptr<Session> m_session;

private slots:
    void init()
    {
        m_dir = std::make_unique<test::TempSupportDir>();
        m_server = std::make_unique<test::ScriptedHttpServer>();
        m_session = test::signedInSession(test::sampleUser(5));
        m_session->setBaseUrl(m_server->baseUrl());
        m_server->onJson(QStringLiteral("/api/sync/push"), 200, "{\"ok\":true}");
        m_server->onJson(QStringLiteral("/api/sync/pull"), 200, "{\"ok\":true,\"tables\":{},\"next\":{}}");
    }

    void cleanup()
    {
        // The reverse of the order in init: the session points at the server, so it goes before
        // the server and the folder do.
        m_session.reset();
        m_server.reset();
        m_dir.reset();
    }

    void followsTheSyncState()
    {
        SyncService sync(*m_session);
        QWidget window;
        auto* badge = new SyncBadge(sync, &window);
        window.show();
        QCOMPARE(badge->iconName(), QStringLiteral("cloud_done"));
        QCOMPARE(badge->toolTip(), QStringLiteral("All data synced"));

        // Written straight to the store, one pending change per row, which gives the 2 in the
        // tooltip below.
        m_session->db()->exec(
            QStringLiteral("INSERT INTO customers (id, name, updated_at) VALUES ('a', 'A', 1), ('b', 'B', 1)"));
        sync.refreshPending(); // counted on the store's worker
        QTRY_COMPARE(badge->iconName(), QStringLiteral("cloud_off"));
        QCOMPARE(badge->toolTip(), QStringLiteral("2 changes waiting for internet"));

        // Pressing while a pass runs says so and starts nothing new.
        m_server->on(QStringLiteral("/api/ping"),
                     {200, "{\"ok\":true,\"api_version\":7}", "application/json", false, 300});
        sync.syncNow();
        // Read right after syncNow() with no event loop in between, so the badge has to switch
        // before that call returns.
        QCOMPARE(badge->iconName(), QStringLiteral("sync"));
        QCOMPARE(badge->toolTip(), QStringLiteral("Syncing..."));
        QTest::mouseClick(badge, Qt::LeftButton);
        auto* toastBar = window.findChild<ToastBar*>();
        QVERIFY(toastBar);
        QCOMPARE(toastBar->message(), QStringLiteral("Syncing..."));
        QTRY_VERIFY_WITH_TIMEOUT(!sync.busy(), 10000);
        // A single ping in total proves that the press neither started a second pass nor queued
        // one.
        QCOMPARE(m_server->requestsTo(QStringLiteral("/api/ping")).size(), 1);

        // The ping answered api_version 7, which ends the pass with this message; the 8 in the
        // next test gets through.
        QCOMPARE(badge->iconName(), QStringLiteral("sync_problem"));
        QVERIFY(badge->toolTip().startsWith(QLatin1String("Server needs an update")));
    }

    void statusSaysWhenTheTillClockIsWrong()
    {
        // The service's clock is six minutes ahead of this till's.
        m_server->onJson(
            QStringLiteral("/api/ping"), 200,
            QStringLiteral("{\"ok\":true,\"api_version\":8,\"server_time\":%1}").arg(nowMs() + 6 * 60000).toUtf8());
        SyncService sync(*m_session);
        SyncStatusBlock status(*m_session, sync);
        QCOMPARE(status.detail(), QStringLiteral("Asad"));
        sync.syncNow();
        QTRY_VERIFY_WITH_TIMEOUT(!sync.busy(), 10000);
        // A wrong clock is a warning and not a failed pass: lastError() stays empty and only the
        // status text changes.
        QVERIFY(!sync.lastError());
        // The server's time is 6 * 60000 = 360000 ms ahead, shown as 6 minutes behind. The block
        // wraps the number with isolate(), so the expected text has to wrap it too.
        QCOMPARE(status.detail(),
                 QStringLiteral("This till's clock is ") + isolate(QStringLiteral("6"))
                     + QStringLiteral(" minutes behind. Set the right date and time, or sales are dated wrongly."));
        QCOMPARE(status.iconColor(), QColor(0xFFFBBF24));
    }
};

QTEST_MAIN(TestSyncBadge)
#include "tst_sync_badge.moc"
