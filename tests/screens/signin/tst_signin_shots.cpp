// Every sign-in, lock and staff screen in light and dark, English and Urdu: the page takes
// the theme's colour, the form sits in the middle, and Urdu mirrors the layout. Pictures
// for a person to look at go to $TOVIK_SCREENSHOT_DIR when it is set.
#include "core/db/app_db.h"
#include "core/session/app_paths.h"
#include "core/session/permissions.h"
#include "core/session/secret_store.h"
#include "core/session/session.h"
#include "root/app_context.h"
#include "root/kelvora_app.h"
#include "root/navigator.h"
#include "root/theme.h"
#include "screens/forgot_screen/forgot_screen.h"
#include "screens/forgot_screen/reset_password_screen.h"
#include "screens/lock_screen/lock_screen.h"
#include "screens/lock_screen/pin_dialog.h"
#include "screens/login_screen/login_screen.h"
#include "screens/otp_screen/otp_screen.h"
#include "screens/shots.h"
#include "screens/splash_screen/brand_splash.h"
#include "screens/staff_screen/owner_pin_dialog.h"
#include "screens/staff_screen/staff_dialog.h"
#include "screens/staff_screen/staff_screen.h"
#include "screens/ui/tr_button.h"
#include "server/service_harness.h"
#include "support/app_fonts_for_tests.h"
#include "support/test_env.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

using namespace tovik;

namespace {

using test::saveShot;

// Builds each page under the real root window, checks page colour and layout, and saves pictures
// of it. A test writes preferences first, then loads the session and creates the root, so theme,
// language and signed-in state are in place from the first page. Signed out, the root opens on the
// login form and needs a running service; signed in with seeded staff, it opens on the lock
// screen. Later pages are pushed onto the navigator by hand, and their pictures share a theme and
// language tag.
QJsonObject prefsFor(const QString& theme, const QString& lang, bool signedIn)
{
    QJsonObject p{{QStringLiteral("theme"), theme}, {QStringLiteral("lang"), lang}};
    if (signedIn) {
        // The user is stored as a string of compact JSON inside the preferences, not as a nested
        // object.
        p.insert(QStringLiteral("user"),
                 QString::fromUtf8(QJsonDocument(test::sampleUser(21)).toJson(QJsonDocument::Compact)));
        // The same id as in the user record and in the database seedStaff() fills; with another id
        // the lock screen would not find the seeded team.
        p.insert(QStringLiteral("owner_id"), 21);
        p.insert(QStringLiteral("owner_pin_hash"), hashPin(ownerSalt(), QStringLiteral("4321")));
    }
    return p;
}

// Fills the database of owner 21 before a session opens it. The last member is inactive, so the
// staff page has one such card to draw.
void seedStaff()
{
    auto db = AppDb::open(21, QStringLiteral("seed"));
    const QList<QStringList> team = {{QStringLiteral("id-1"), QStringLiteral("Ali Raza"), QStringLiteral("Cashier"),
                                      QStringLiteral("sell,customers"), QStringLiteral("1")},
                                     {QStringLiteral("id-2"), QStringLiteral("Sara Khan"), QStringLiteral("Manager"),
                                      QStringLiteral("sell,discount,void,reports"), QStringLiteral("1")},
                                     {QStringLiteral("id-3"), QStringLiteral("Bilal Ahmed Qureshi"),
                                      QStringLiteral("Stock keeper"), QStringLiteral("products,stock"),
                                      QStringLiteral("1")},
                                     {QStringLiteral("id-4"), QStringLiteral("Old hand"), QStringLiteral("Cashier"),
                                      QStringLiteral("sell"), QStringLiteral("0")}};
    // The lists hold id, name, role, permissions and active flag, while the table takes the PIN
    // hash third, so the order changes here. Each hash is salted with the member's own id, which
    // gives four different hashes for the same PIN.
    for (const QStringList& m : team)
        db->exec(QStringLiteral("INSERT INTO staff (id, name, pin_hash, role, perms, active, updated_at) "
                                "VALUES (?, ?, ?, ?, ?, ?, 1)"),
                 {m[0], m[1], hashPin(m[0], QStringLiteral("1234")), m[2], m[3], m[4].toInt()});
}

// The brand splash plays over the first page of the process; these pictures are of the page.
void endSplash(QWidget* root)
{
    if (auto* splash = root->findChild<BrandSplash*>())
        splash->finish();
}

// The page colour is what the screen shows away from its content (once a page change has
// been painted, which a loaded machine may take a moment for).
QRgb cornerOf(QWidget* w)
{
    // Uses the image's own size, which is in device pixels, so the sample stays three pixels in
    // from the bottom right corner on a scaled display too. A 1000 x 820 image is read at (997,
    // 817).
    const QImage img = w->grab().toImage();
    return img.pixelColor(img.width() - 3, img.height() - 3).rgb();
}

// Each retry grabs the widget again. On failure the macro returns from this helper only, so the
// calling test is marked as failed but still goes on to save its picture.
void checkPage(QWidget* w, bool dark) { QTRY_COMPARE_WITH_TIMEOUT(cornerOf(w), themeColors(dark).page.rgb(), 5000); }

} // namespace

class TestSigninShots : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Taken before any row applies a theme, while the palette is still the system's.
        captureSystemPalette();
        // The fonts the application registers at start-up, so Urdu is drawn as users see it.
        test::useAppFonts();
    }
    void cleanup()
    {
        // Theme and layout direction are application-wide, so a dark or Urdu row would otherwise
        // colour or mirror whatever runs next.
        applyTheme(false);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // The four rows shared by the tests below, named like "dark-ur". Qt Test does not run a slot
    // ending in _data as a test, so each test's own data function calls this one.
    void variants_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("lang");
        for (const char* theme : {"light", "dark"})
            for (const char* lang : {"en", "ur"})
                QTest::addRow("%s-%s", theme, lang) << QString::fromLatin1(theme) << QString::fromLatin1(lang);
    }

    void signInScreens_data() { variants_data(); }
    void signInScreens()
    {
        QFETCH(QString, theme);
        QFETCH(QString, lang);
        const bool dark = theme == QLatin1String("dark");
        const bool urdu = lang == QLatin1String("ur");
        const QString tag = theme + u'-' + lang;
        test::TempSupportDir dir;
        test::ServiceProcess service;
        QVERIFY(service.start());
        test::writePrefsFile(AppPaths::prefsFile(), prefsFor(theme, lang, false));
        auto session = test::loadedSession();
        // The port is known only once the service has started, and the address must be set before
        // the root is built, since the login page asks for its configuration.
        session->setBaseUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(service.port()));
        AppContext ctx(*session);
        KelvoraApp root(ctx);
        root.resize(1000, 820);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        endSplash(&root);
        auto* login = qobject_cast<LoginScreen*>(root.navigator()->firstPage());
        QVERIFY(login);
        // Which buttons the form offers depends on the service's answer, so measuring or drawing
        // earlier could catch an unfinished form.
        QTRY_VERIFY(login->configLoaded());
        QCOMPARE(login->layoutDirection(), urdu ? Qt::RightToLeft : Qt::LeftToRight);
        // The language switch sits at the end of the top row: right in English, left in Urdu.
        auto* lang_ = login->findChild<QToolButton*>(QStringLiteral("languageSwitch"));
        const int centre = lang_->mapTo(&root, lang_->rect().center()).x();
        // Both sides are booleans: with the window 1000 wide, a centre at 900 gives true and fits
        // English, while one at 100 gives false and fits Urdu.
        QCOMPARE(centre > root.width() / 2, !urdu);
        // The form is centred.
        auto* submit = login->findChild<QWidget*>(QStringLiteral("submitButton"));
        const int mid = submit->mapTo(&root, submit->rect().center()).x();
        // In a window 1000 wide the button's centre must lie between 477 and 523; a failure prints
        // the position found.
        QVERIFY2(qAbs(mid - root.width() / 2) < 24, qPrintable(QString::number(mid)));
        checkPage(&root, dark);
        saveShot(&root, QStringLiteral("login-") + tag);

        // Switches to registration and submits it untouched, so the picture shows the field
        // errors.
        QTest::mouseClick(login->findChild<QWidget*>(QStringLiteral("toggleButton")), Qt::LeftButton);
        QTest::mouseClick(login->findChild<QWidget*>(QStringLiteral("submitButton")), Qt::LeftButton);
        saveShot(&root, QStringLiteral("register-errors-") + tag);

        auto challenge = OtpChallenge::fromJson({{QStringLiteral("request_id"), QStringLiteral("r")},
                                                 {QStringLiteral("sent_to"), QStringLiteral("+92 300 ***4567")},
                                                 {QStringLiteral("resend_in"), 42}});
        // Neither callback ever answers, which is enough here because the code page is only drawn
        // and no code is typed.
        auto noVerify = [](const QString&, QObject*, AuthCallback) {};
        auto noResend = [](QObject*, AuthCallback) {};
        root.navigator()->push(new OtpScreen(challenge, QStringLiteral("Verify your mobile"), noVerify, noResend));
        QTest::qWait(20);
        checkPage(&root, dark);
        saveShot(&root, QStringLiteral("otp-") + tag);

        AuthConfig all;
        // With both channels on, the recovery page is drawn with its full choice.
        all.resetSms = all.resetEmail = true;
        root.navigator()->push(new ForgotScreen(*session, all, QStringLiteral("0300-1234567")));
        QTest::qWait(20);
        saveShot(&root, QStringLiteral("forgot-") + tag);

        challenge->resendIn = 0;
        auto* reset = new ResetPasswordScreen(*session, challenge);
        root.navigator()->push(reset);
        QTest::mouseClick(reset->findChild<QWidget*>(QStringLiteral("changeButton")), Qt::LeftButton);
        QTest::qWait(20);
        checkPage(&root, dark);
        saveShot(&root, QStringLiteral("reset-") + tag);
    }

    // At 1280 x 720, the registration form shows "Send code" without scrolling.
    void registrationFitsTheTill_data() { variants_data(); }
    void registrationFitsTheTill()
    {
        QFETCH(QString, theme);
        QFETCH(QString, lang);
        test::TempSupportDir dir;
        test::ServiceProcess service;
        // Registration has to require a code here, or the button would read "Register" and the
        // caption check below would fail.
        QVERIFY(service.start({}, {QStringLiteral("--otp"), QStringLiteral("registration")}));
        test::writePrefsFile(AppPaths::prefsFile(), prefsFor(theme, lang, false));
        auto session = test::loadedSession();
        session->setBaseUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(service.port()));
        AppContext ctx(*session);
        KelvoraApp root(ctx);
        root.resize(1280, 720);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        endSplash(&root);
        auto* login = qobject_cast<LoginScreen*>(root.navigator()->firstPage());
        QTRY_VERIFY(login->configLoaded());
        QTest::mouseClick(login->findChild<QWidget*>(QStringLiteral("toggleButton")), Qt::LeftButton);
        QTest::qWait(30);
        auto* submit = qobject_cast<TrButton*>(login->findChild<QWidget*>(QStringLiteral("submitButton")));
        QCOMPARE(submit->source(), QStringLiteral("Send code"));
        // The button's rectangle in window coordinates, so it can be compared with the window's
        // height directly.
        const QRect r(submit->mapTo(&root, QPoint(0, 0)), submit->size());
        // Saved before the checks, so a row that fails still leaves a picture of what did not fit.
        saveShot(&root, QStringLiteral("register-1280x720-") + theme + u'-' + lang);
        // QRect::bottom() is the last row inside the rectangle, so 719 still fits a height of 720
        // and 720 does not.
        QVERIFY2(r.bottom() < root.height() && r.top() >= 0, qPrintable(QString::number(r.bottom())));
        // A scroll bar may exist or even be visible, as long as its maximum is 0 and there is
        // nothing to scroll.
        for (auto* bar : login->findChildren<QScrollBar*>())
            QVERIFY(!bar->isVisible() || bar->maximum() == 0);
    }

    void lockAndStaffScreens_data() { variants_data(); }
    void lockAndStaffScreens()
    {
        QFETCH(QString, theme);
        QFETCH(QString, lang);
        const bool dark = theme == QLatin1String("dark");
        const QString tag = theme + u'-' + lang;
        test::TempSupportDir dir;
        seedStaff();
        test::writePrefsFile(AppPaths::prefsFile(), prefsFor(theme, lang, true));
        // The token goes into the store before the session takes it over. Together with the user
        // in the preferences it makes the session start signed in, so the first page is the lock
        // screen.
        auto secrets = std::make_unique<MemorySecretStore>();
        secrets->write(QStringLiteral("token"), QStringLiteral("tok"));
        auto session = test::loadedSession(std::move(secrets));
        AppContext ctx(*session);
        KelvoraApp root(ctx);
        root.resize(1000, 760);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        endSplash(&root);
        auto* lock = qobject_cast<LockScreen*>(root.navigator()->firstPage());
        QVERIFY(lock);
        saveShot(&root, QStringLiteral("lock-") + tag);

        QTest::mouseClick(lock->findChild<QWidget*>(QStringLiteral("staffTile_id-1")), Qt::LeftButton);
        PinDialog* pin = lock->pinDialog();
        QVERIFY(pin);
        // Two digits cannot match the seeded PIN 1234, so the dialog stays open after Enter and
        // can be drawn.
        QTest::keyClicks(pin->field(), QStringLiteral("99"));
        QTest::keyClick(pin->field(), Qt::Key_Return);
        saveShot(pin, QStringLiteral("pin-dialog-") + tag);
        pin->reject();

        // Unlocks without naming a staff member, after the PIN dialog has been dismissed.
        session->unlock(std::nullopt);
        auto* staff = new StaffScreen(*session);
        root.navigator()->push(staff);
        // Waits for the card of the inactive member, which also shows that the page lists such
        // members.
        QTRY_VERIFY(staff->findChild<QWidget*>(QStringLiteral("staffCard_id-4")));
        QTest::qWait(20);
        checkPage(&root, dark);
        saveShot(&root, QStringLiteral("staff-") + tag);

        // The dialog lives on the stack but has the page as its parent. Being declared after the
        // root, it is destroyed first and detaches itself; in the other order the parent would
        // delete an object it must not. It is opened with show() because exec() would block before
        // the picture.
        StaffDialog dialog(*session, session->db()->staffList().at(1), staff);
        dialog.resize(440, 760);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        saveShot(&dialog, QStringLiteral("staff-dialog-") + tag);
        dialog.reject();

        OwnerPinDialog owner(staff);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        saveShot(&owner, QStringLiteral("owner-pin-") + tag);
    }
};

QTEST_MAIN(TestSigninShots)
#include "tst_signin_shots.moc"
