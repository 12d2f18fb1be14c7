// A pull page that is not a sync answer (a proxy's error page, say): the pass ends with a reason
// the settings screen shows, in English and Urdu, light and dark.
#include "core/i18n/translate.h"
#include "core/sync/sync_service.h"
#include "screens/home_screen/sync_status_block.h"
#include "screens/settings/settings_fixture.h"
#include "screens/shots.h"
#include "support/scripted_http_server.h"

#include <QtTest>

using namespace tovik;

// Runs a pass for each language and theme against a server whose ping and push succeed while pull
// answers HTML with status 200, so the status code alone cannot tell the pass that anything is
// wrong.
class TestSyncErrorShots : public QObject {
    Q_OBJECT

private slots:
    void badPageShown_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("expected");
        const QString english = QStringLiteral("Unexpected server response (not JSON)");
        const QString urdu = QStringLiteral("سرور کا غیر متوقع جواب (پڑھا نہیں جا سکا)");
        // Two themes by two languages give four rows: en-light, ur-light, en-dark and ur-dark. The
        // screenshot names end in the same tags.
        for (const char* theme : {"light", "dark"}) {
            QTest::newRow(qPrintable(QStringLiteral("en-%1").arg(QLatin1String(theme))))
                << QStringLiteral("en") << QString::fromLatin1(theme) << english;
            QTest::newRow(qPrintable(QStringLiteral("ur-%1").arg(QLatin1String(theme))))
                << QStringLiteral("ur") << QString::fromLatin1(theme) << urdu;
        }
    }

    void badPageShown()
    {
        QFETCH(QString, lang);
        QFETCH(QString, theme);
        QFETCH(QString, expected);
        test::ScriptedHttpServer server;
        server.onJson(QStringLiteral("/api/ping"), 200, "{\"ok\":true,\"api_version\":8}");
        server.onJson(QStringLiteral("/api/sync/push"), 200, "{\"ok\":true}");
        server.on(QStringLiteral("/api/sync/pull"),
                  test::ScriptedHttpServer::Response::with(200, "<html>502 Bad Gateway</html>", "text/html"));
        test::SettingsTill t({{QStringLiteral("lang"), lang}, {QStringLiteral("theme"), theme}});
        QVERIFY(t.screen());
        t.session->setBaseUrl(server.baseUrl());
        SyncService& sync = t.ctx->sync();
        // syncNow() starts nothing while a pass is running, so the service must be idle first. The
        // earlier pass may have begun before the base URL was changed, which is why its outcome is
        // not checked.
        QTRY_VERIFY_WITH_TIMEOUT(!sync.busy(), 10000); // the pass the home screen started
        sync.syncNow();
        QTRY_VERIFY_WITH_TIMEOUT(!sync.busy(), 10000);
        // The service keeps its reason in English for every row; the translated text is compared
        // separately, on the settings row.
        QCOMPARE(sync.lastError().value_or(QString()), QStringLiteral("Unexpected server response (not JSON)"));
        // Shows that the pass got as far as pull, so the error is not left over from a step before
        // it.
        QVERIFY(!server.requestsTo(QStringLiteral("/api/sync/pull")).isEmpty());
        t.settle(100);
        QCOMPARE(t.shown(QStringLiteral("syncRow")), expected);
        const QString tag = lang + u'-' + theme;
        test::saveShot(t.root.get(), QStringLiteral("sync-bad-page-") + tag);
        test::saveShot(t.row(QStringLiteral("syncRow")), QStringLiteral("sync-bad-page-row-") + tag);
        // The sidebar shot is taken only if the window holds a status block; its absence does not
        // fail the test.
        if (auto* block = t.root->findChild<SyncStatusBlock*>())
            test::saveShot(block, QStringLiteral("sync-bad-page-sidebar-") + tag);
    }
};

QTEST_MAIN(TestSyncErrorShots)
#include "tst_sync_error_shots.moc"
