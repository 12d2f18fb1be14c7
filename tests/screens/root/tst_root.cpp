/*
 * Checks that the root window follows the session: which first page it shows, and how a change of
 * lock, sign-in, theme or language reaches the page, the palette and the layout direction. A test
 * prepares its data in a TempSupportDir, loads a Session from it, wraps that in an AppContext and
 * builds KelvoraApp last, so the directory must exist before the session does. From then on the
 * tests change the session and expect the window to react by itself. Palette and layout direction
 * belong to the whole process and outlast a window.
 */
#include "core/db/app_db.h"
#include "core/fullscreen/sell_fullscreen.h"
#include "core/i18n/language.h"
#include "core/session/app_paths.h"
#include "core/session/secret_store.h"
#include "core/session/session.h"
#include "root/app_context.h"
#include "root/kelvora_app.h"
#include "root/navigator.h"
#include "root/theme.h"
#include "root/window_manager.h"
#include "support/test_env.h"

#include <QApplication>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

using namespace tovik;

namespace {

// activeStaff counts only when signed in; the signed-out path writes the preferences file alone
// and returns before the store is touched.
std::unique_ptr<Session> sessionWith(bool signedIn, int activeStaff, QJsonObject prefs = {})
{
    if (!signedIn) {
        test::writePrefsFile(AppPaths::prefsFile(), prefs);
        return test::loadedSession();
    }
    {
        // The rows must be in before the session is made, and the inner scope drops this handle on
        // the store by then. The 8 has to match sampleUser(8) below, so that the session opens the
        // store with these staff.
        auto db = AppDb::open(8, QStringLiteral("seed"));
        for (int i = 0; i < activeStaff; ++i)
            db->exec(QStringLiteral("INSERT INTO staff (id, name, active, updated_at) VALUES (?, ?, 1, 1)"),
                     {newId(), QStringLiteral("Staff %1").arg(i)});
    }
    return test::signedInSession(test::sampleUser(8), prefs);
}

QString firstPageName(KelvoraApp& root) { return root.navigator()->firstPage()->objectName(); }

// Leaves no token and no open store; the unlocked flag is set too, so the session ends up signed
// out and not locked.
void signOut(Session& s)
{
    s.clearToken();
    s.closeStore();
    s.setUnlocked(true);
}

} // namespace

class TestRoot : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after each data row too, even a failed one, so the right-to-left case
    // cannot leak into the next test.
    void cleanup()
    {
        setCurrentLanguage(QStringLiteral("en"));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    void choosesTheFirstPage_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("staff");
        QTest::addColumn<QString>("page");
        QTest::newRow("signed out") << false << 0 << QStringLiteral("LoginScreen");
        QTest::newRow("owner alone") << true << 0 << QStringLiteral("HomeScreen");
        QTest::newRow("shop with staff") << true << 2 << QStringLiteral("LockScreen");
    }

    void choosesTheFirstPage()
    {
        QFETCH(bool, signedIn);
        QFETCH(int, staff);
        QFETCH(QString, page);
        test::TempSupportDir dir;
        auto s = sessionWith(signedIn, staff);
        AppContext ctx(*s);
        KelvoraApp root(ctx);
        QCOMPARE(root.windowTitle(), QStringLiteral("Tovik POS"));
        QCOMPARE(firstPageName(root), page);
        QCOMPARE(root.navigator()->depth(), 1);
    }

    void followsLockAndUnlock()
    {
        test::TempSupportDir dir;
        auto s = sessionWith(true, 1);
        AppContext ctx(*s);
        KelvoraApp root(ctx);
        QCOMPARE(root.page(), KelvoraApp::Page::Lock);
        s->setUnlocked(true);
        QCOMPARE(root.page(), KelvoraApp::Page::Home);
        // The pointer is kept to show that the same widget stays, which a page name could not tell
        // from a rebuilt page.
        QWidget* home = root.navigator()->firstPage();
        s->setPref(QStringLiteral("auto_print"), true); // other changes keep the page as it is
        QCOMPARE(root.navigator()->firstPage(), home);
        s->setUnlocked(false);
        QCOMPARE(root.page(), KelvoraApp::Page::Lock);
    }

    void signingOutClosesPushedPages()
    {
        test::TempSupportDir dir;
        auto s = sessionWith(true, 0);
        AppContext ctx(*s);
        KelvoraApp root(ctx);
        root.navigator()->push(new QWidget);
        root.navigator()->push(new QWidget);
        // The first page counts as one level, so two pushed pages make 3.
        QCOMPARE(root.navigator()->depth(), 3);
        signOut(*s);
        QCOMPARE(root.page(), KelvoraApp::Page::Login);
        // The page kind must change at once, but the pushed pages get time to go through the event
        // loop.
        QTRY_COMPARE(root.navigator()->depth(), 1);
        QCOMPARE(firstPageName(root), QStringLiteral("LoginScreen"));
        QCOMPARE(root.navigator()->currentWidget(), root.navigator()->firstPage());
    }

    void themeChoice_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("dark"); // -1: follows the system
        QTest::newRow("dark") << QStringLiteral("dark") << 1;
        QTest::newRow("light") << QStringLiteral("light") << 0;
        QTest::newRow("system") << QStringLiteral("system") << -1;
        QTest::newRow("missing") << QString() << -1;
        QTest::newRow("unknown") << QStringLiteral("sepia") << -1;
    }

    void themeChoice()
    {
        QFETCH(QString, choice);
        QFETCH(int, dark);
        test::TempSupportDir dir;
        QJsonObject prefs;
        // A null choice leaves the key out, so "missing" tests an absent preference and "unknown"
        // a stored value that names no theme.
        if (!choice.isNull())
            prefs.insert(QStringLiteral("theme"), choice);
        auto s = sessionWith(false, 0, prefs);
        AppContext ctx(*s);
        KelvoraApp root(ctx);
        // For -1 the expected value is asked of the system, so the test holds on light and dark
        // desktops.
        const bool wantDark = dark < 0 ? systemPrefersDark() : dark == 1;
        QCOMPARE(root.darkTheme(), wantDark);
        QCOMPARE(currentTheme().dark, wantDark);
        QCOMPARE(QApplication::palette().color(QPalette::Window),
                 wantDark ? QColor(0x11, 0x18, 0x27) : QColor(0xF4, 0xF6, 0xFB));
    }

    void themeSwitchesAtOnce()
    {
        test::TempSupportDir dir;
        auto s = sessionWith(false, 0, {{QStringLiteral("theme"), QStringLiteral("light")}});
        AppContext ctx(*s);
        KelvoraApp root(ctx);
        s->setPref(QStringLiteral("theme"), QStringLiteral("dark"));
        // No event loop runs in between, so the change has to arrive inside setPref().
        QVERIFY(root.darkTheme());
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(0x11, 0x18, 0x27));
    }

    void languageSetsTheDirection()
    {
        test::TempSupportDir dir;
        auto s = sessionWith(false, 0, {{QStringLiteral("lang"), QStringLiteral("ur")}});
        AppContext ctx(*s);
        KelvoraApp root(ctx);
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
        QCOMPARE(root.navigator()->firstPage()->layoutDirection(), Qt::RightToLeft);
        s->setLang(QStringLiteral("en"));
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        // The first page is fetched anew, so this holds whether the switch rebuilds the page or
        // keeps it.
        QCOMPARE(root.navigator()->firstPage()->layoutDirection(), Qt::LeftToRight);
    }

    void windowAndFullScreenSellMode()
    {
        test::TempSupportDir dir;
        auto s = sessionWith(false, 0);
        AppContext ctx(*s);
        KelvoraApp root(ctx);
        initWindow(&root);
        QCOMPARE(root.geometry(), QRect(10, 10, 1280, 720));
        root.show();
        QSignalSpy spy(&SellFullscreen::instance(), &SellFullscreen::changed);
        setSellFullscreen(true);
        QVERIFY(sellFullscreen());
        QVERIFY(root.windowState() & Qt::WindowFullScreen);
        setSellFullscreen(true); // no change, no signal
        QCOMPARE(spy.count(), 1);
        setSellFullscreen(false);
        QVERIFY(!(root.windowState() & Qt::WindowFullScreen));
        QCOMPARE(spy.count(), 2);
        SellFullscreen::instance().setWindowHook([](bool) { throw std::runtime_error("window manager gone"); });
        setSellFullscreen(true); // a failing window manager is ignored; the flag stands
        QVERIFY(sellFullscreen());
        // The instance is shared by the process, so the throwing hook and the raised flag are both
        // undone here.
        SellFullscreen::instance().setWindowHook({});
        setSellFullscreen(false);
    }
};

QTEST_MAIN(TestRoot)
#include "tst_root.moc"
