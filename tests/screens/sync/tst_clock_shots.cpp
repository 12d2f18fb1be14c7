// A wrong till clock on the screens a cashier sees: the sync badge (its icon and tooltip) and the
// settings screen's sync line, for this till and for another till of the shop.
#include "core/i18n/translate.h"
#include "core/sync/sync_service.h"
#include "screens/home_screen/nav_to.h"
#include "screens/settings_screen/settings_row.h"
#include "screens/settings_screen/settings_screen.h"
#include "screens/sync_badge/sync_badge.h"
#include "screens/till_fixture.h"
#include "support/scripted_http_server.h"

#include <QPainter>
#include <QScrollArea>
#include <QToolTip>

using namespace tovik;

namespace {

// The window with the badge's tooltip painted under the badge, toward the window's inside,
// saved to $TOVIK_SCREENSHOT_DIR.
void saveWithTooltip(QWidget* window, const QString& name, QWidget* badge = nullptr)
{
    // Pictures are saved on request: without the variable this returns at once, and the checks in
    // the test still run.
    const QString dir = qEnvironmentVariable("TOVIK_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // Gives pending layout and paint events time to finish, so that the grab shows the final
    // state.
    QTest::qWait(30);
    QPixmap shot = window->grab();
    // A tooltip is a window of its own, so grabbing the main window leaves it out and it has to be
    // painted on. Its class is private to Qt, hence the search by class name.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (badge && w->inherits("QTipLabel") && w->isVisible()) {
            // The badge's rectangle in window coordinates, which are those of the grabbed picture.
            const QRect b(badge->mapTo(window, QPoint(0, 0)), badge->size());
            const bool rtl = window->layoutDirection() == Qt::RightToLeft;
            // Left to right, the right edges line up: a badge ending at 1200 and a tooltip 300
            // wide give x = 900. Right to left, the tooltip starts at the badge's left edge.
            // Either way it extends inward and is not cut off at the border.
            const QPoint at(rtl ? b.left() : b.right() - w->width(), b.bottom() + 4);
            QPainter p(&shot);
            p.drawPixmap(at, w->grab());
        }
    QDir().mkpath(dir);
    shot.save(dir + u'/' + name + QStringLiteral(".png"));
}

// Returns the first visible widget of the type, or null. The window can hold several of a kind
// with some hidden, so a plain findChild might return the wrong one. The null result lets
// QTRY_VERIFY repeat the search until a screen has appeared.
template <class T> T* visible(QWidget* root)
{
    for (T* t : root->findChildren<T*>())
        if (t->isVisible())
            return t;
    return nullptr;
}

} // namespace

// Scripts a service whose answers make two clocks look wrong, runs one sync, and then checks the
// same warnings in three places: the badge in a wide window, the badge in a narrow one, and the
// sync row in the settings. The sync has to finish first, because the warnings come from its
// replies.
class TestClockShots : public QObject {
    Q_OBJECT

private slots:
    void wrongClocks_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("lang");
        for (const char* theme : {"light", "dark"})
            for (const char* lang : {"en", "ur"})
                QTest::addRow("%s %s", theme, lang) << QString::fromLatin1(theme) << QString::fromLatin1(lang);
    }

    void wrongClocks()
    {
        QFETCH(QString, theme);
        QFETCH(QString, lang);
        // Declared before the till, so it is destroyed after it and can answer for as long as the
        // till exists. The offset of -10800000 ms in its reply is 3 × 3600 × 1000, three hours
        // behind.
        test::ScriptedHttpServer server;
        // The service is 3 hours behind this till, and another till of the shop is 3 hours behind it.
        server.onJson(QStringLiteral("/api/ping"), 200,
                      QStringLiteral("{\"ok\":true,\"api_version\":8,\"server_time\":%1,\"clocks\":"
                                     "[{\"device_name\":\"Till 2\",\"offset_ms\":-10800000}]}")
                          .arg(nowMs() - 3 * 3600 * 1000)
                          .toUtf8());
        // Push and pull succeed with nothing to exchange, so the sync can complete and the clocks
        // remain the one thing to report.
        server.onJson(QStringLiteral("/api/sync/push"), 200, "{\"ok\":true}");
        server.onJson(QStringLiteral("/api/sync/pull"), 200, "{\"ok\":true,\"tables\":{},\"next\":{}}");
        test::Till till({}, {{QStringLiteral("theme"), theme}, {QStringLiteral("lang"), lang}});
        till.session->setBaseUrl(server.baseUrl());
        till.show(1280, 720);
        SyncService& sync = till.ctx->sync();
        sync.syncNow();
        QTRY_VERIFY_WITH_TIMEOUT(!sync.busy(), 10000);
        // One warning for this till and one for "Till 2". The settings line is checked for the
        // first and the tooltip for the second.
        QCOMPARE(sync.clockWarnings().size(), 2);

        navTo(QStringLiteral("Products"));
        SyncBadge* badge = nullptr;
        // The assignment sits inside the retried condition, so the search is repeated until a
        // badge is visible. The extra parentheses mark the assignment as intended.
        QTRY_VERIFY((badge = visible<SyncBadge>(till.root.get())));
        QCOMPARE(badge->iconName(), QStringLiteral("schedule"));
        const QString tip = badge->toolTip();
        QVERIFY2(tip.contains(tovik::tr(sync.clockWarnings().at(1))), qPrintable(tip));
        // In Urdu the other till's name must appear in its isolated form, and no English "clock"
        // may be left over, which would mean an untranslated warning.
        if (lang == QLatin1String("ur"))
            QVERIFY(tip.contains(isolate(QStringLiteral("Till 2"))) && !tip.contains(QLatin1String("clock")));
        // No mouse hovers over the badge in a test, so the tooltip is opened by hand just below
        // it.
        QToolTip::showText(badge->mapToGlobal(QPoint(0, badge->height())), tip, badge);
        test::Till::settle(50);
        saveWithTooltip(till.root.get(), QStringLiteral("clock_badge_%1_%2").arg(theme, lang), badge);
        // Hidden again so that a later picture does not pick up this tooltip.
        QToolTip::hideText();

        // A narrow till: the badge stays in the title bar with its warning.
        till.root->resize(420, 800);
        test::Till::settle(50);
        navTo(QStringLiteral("Products"));
        // Searched again, because the badge visible in the narrow layout need not be the same
        // widget as before.
        QTRY_VERIFY((badge = visible<SyncBadge>(till.root.get())));
        QCOMPARE(badge->iconName(), QStringLiteral("schedule"));
        QToolTip::showText(badge->mapToGlobal(QPoint(0, badge->height())), badge->toolTip(), badge);
        test::Till::settle(50);
        saveWithTooltip(till.root.get(), QStringLiteral("clock_badge_narrow_%1_%2").arg(theme, lang), badge);
        QToolTip::hideText();
        // Back to the wide window before opening the settings, so that their picture shows the
        // normal layout.
        till.root->resize(1280, 720);
        test::Till::settle(50);

        navTo(QStringLiteral("Settings"));
        SettingsScreen* settings = nullptr;
        QTRY_VERIFY((settings = visible<SettingsScreen>(till.root.get())));
        SettingsRow* syncRow = settings->row(QStringLiteral("syncRow"));
        const QString line = syncRow->subtitleShown();
        // The sync row may lie below the visible part. It is scrolled into view with a vertical
        // margin of 200 pixels so that the picture includes it.
        if (auto* scroll = settings->findChild<QScrollArea*>())
            scroll->ensureWidgetVisible(syncRow, 0, 200);
        QVERIFY2(line.contains(tovik::tr(sync.clockWarnings().at(0))), qPrintable(line));
        // No badge is passed, so no tooltip is painted on this picture.
        saveWithTooltip(till.root.get(), QStringLiteral("clock_settings_%1_%2").arg(theme, lang));
    }
};

QTEST_MAIN(TestClockShots)
#include "tst_clock_shots.moc"
