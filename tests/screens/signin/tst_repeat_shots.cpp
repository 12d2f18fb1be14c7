// The answer a till gets when it asks again while its first request is still being handled,
// on the code screen in light and dark, English and Urdu, wide and narrow.
#include "core/i18n/translate.h"
#include "core/session/app_paths.h"
#include "core/session/session.h"
#include "root/app_context.h"
#include "root/kelvora_app.h"
#include "root/navigator.h"
#include "screens/otp_screen/code_field.h"
#include "screens/otp_screen/otp_screen.h"
#include "screens/shots.h"
#include "screens/splash_screen/brand_splash.h"
#include "support/app_fonts_for_tests.h"
#include "support/scripted_http_server.h"
#include "support/test_env.h"

#include <QLineEdit>
#include <QtTest>

using namespace tovik;

namespace {

// Puts the code screen on the real root window, types a full code and waits for the refusal to
// stand at the code field. The verify callback is a local lambda that refuses with kBusy, and the
// session's base URL is one that refuses connections, so no service takes part. Each row supplies
// theme, language and width; the first two go through the preferences file, the width through
// resize(). A picture of the window is saved as the last step.
const QString kBusy = QStringLiteral("This request is still being handled. Try again in a moment.");

} // namespace

class TestRepeatShots : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { test::useAppFonts(); }
    // Layout direction belongs to the whole application and outlives the root a row built, so an
    // Urdu row must not hand it on to the next.
    void cleanup() { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }

    void stillRunning_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        for (const char* theme : {"light", "dark"})
            for (const char* lang : {"en", "ur"})
                for (int width : {1280, 480})
                    QTest::addRow("%s-%s-%d", theme, lang, width)
                        << QString::fromLatin1(theme) << QString::fromLatin1(lang) << width;
    }

    void stillRunning()
    {
        QFETCH(QString, theme);
        QFETCH(QString, lang);
        QFETCH(int, width);
        test::TempSupportDir dir;
        // Written before the session is loaded, so the session and the root built on it start with
        // this row's theme and language.
        test::writePrefsFile(AppPaths::prefsFile(), {{QStringLiteral("theme"), theme}, {QStringLiteral("lang"), lang}});
        auto session = test::loadedSession();
        session->setBaseUrl(test::ScriptedHttpServer::refusedBaseUrl());
        AppContext ctx(*session);
        KelvoraApp root(ctx);
        root.resize(width, 720);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        if (auto* splash = root.findChild<BrandSplash*>())
            splash->finish();
        auto challenge = OtpChallenge::fromJson({{QStringLiteral("request_id"), QStringLiteral("r")},
                                                 {QStringLiteral("sent_to"), QStringLiteral("+92 300 ***4567")},
                                                 {QStringLiteral("resend_in"), 30}});
        // Calls `done` before returning, so the screen must cope with an answer that arrives
        // inside its own submit call.
        auto answerBusy = [](const QString&, QObject*, AuthCallback done) {
            done(AuthResult::fromError(ApiException(kBusy, QStringLiteral("request_in_progress"))));
        };
        auto* otp =
            new OtpScreen(challenge, QStringLiteral("Confirm this device"), answerBusy, [](QObject*, AuthCallback) {});
        root.navigator()->push(otp);
        QTest::keyClicks(otp->codeField()->edit(), QStringLiteral("123456")); // the sixth digit sends it
        // Holds in the Urdu rows too, because error() gives the English source text and not the
        // translation.
        QTRY_COMPARE(otp->codeField()->error(), kBusy);
        // If trUr() hands the text back unchanged, the Urdu pictures would show an English
        // message.
        if (lang == QLatin1String("ur"))
            QVERIFY(tovik::trUr(kBusy) != kBusy);
        test::saveShot(&root, QStringLiteral("otp-busy-%1-%2-%3").arg(theme, lang).arg(width));
    }
};

QTEST_MAIN(TestRepeatShots)
#include "tst_repeat_shots.moc"
