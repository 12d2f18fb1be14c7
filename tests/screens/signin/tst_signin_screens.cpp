// The sign-in, code and recovery screens under the real root, driven with keys and clicks,
// against the real account service.
#include "core/i18n/translate.h"
#include "screens/forgot_screen/forgot_screen.h"
#include "screens/forgot_screen/reset_password_screen.h"
#include "screens/otp_screen/code_field.h"
#include "screens/otp_screen/otp_screen.h"
#include "screens/otp_screen/resend_bar.h"
#include "screens/ui/text.h"
#include "screens/ui/toast_bar.h"

#include "screens/signin/signin_fixture.h"
#include <QToolButton>

using namespace tovik;

namespace {

// Drives the sign-in form, the code screen and the recovery pages with typed keys and clicks, then
// checks what the widgets show, where the navigator stands and what the service has sent. Each
// test builds its own fixture, starts the service with the offer it needs, and finds widgets by
// object name. Answers come back through the event loop, so results of a request are polled with
// QTRY macros, while local refusals are compared at once. The helpers here read a text, a caption
// or visibility, and answer with an empty string or false when the widget is missing.
QString textOf(QWidget* in, const char* name)
{
    auto* t = in->findChild<Text*>(QLatin1String(name));
    return t && t->isVisibleTo(in) ? t->source() : QString();
}

// Unlike textOf(), this ignores visibility and returns the caption as displayed, so after a switch
// to Urdu it has to be compared with the translated text.
QString buttonText(QWidget* in, const char* name)
{
    auto* b = in->findChild<QPushButton*>(QLatin1String(name));
    return b ? b->text() : QString();
}

// isVisibleTo() ignores whether `in` itself is on screen and looks only at the widget and the
// parents between them. A negated check passes for a hidden widget and also for one that was never
// created.
bool shown(QWidget* in, const char* name)
{
    auto* w = in->findChild<QWidget*>(QLatin1String(name));
    return w && w->isVisibleTo(in);
}

} // namespace

class TestSigninScreens : public QObject {
    Q_OBJECT

private slots:
    void buttonsFollowTheServiceOffer_data()
    {
        QTest::addColumn<QString>("otp");
        QTest::addColumn<QString>("registerText");
        QTest::addColumn<bool>("smsLogin");
        QTest::addColumn<bool>("forgot");
        QTest::newRow("everything") << QString() << QStringLiteral("Send code") << true << true;
        QTest::newRow("nothing") << QStringLiteral("") << QStringLiteral("Register") << false << false;
        // With recovery by email alone, the forgot link is there but SMS sign-in is not, and
        // registration needs no code, so its button reads "Register" instead of "Send code".
        QTest::newRow("email reset") << QStringLiteral("reset_email") << QStringLiteral("Register") << false << true;
    }
    void buttonsFollowTheServiceOffer()
    {
        QFETCH(QString, otp);
        QFETCH(QString, registerText);
        QFETCH(bool, smsLogin);
        QFETCH(bool, forgot);
        test::SigninFixture f;
        QVERIFY(f.start(otp));
        LoginScreen* s = f.login();
        QCOMPARE(buttonText(s, "submitButton"), QStringLiteral("Login"));
        QCOMPARE(shown(s, "smsLoginButton"), smsLogin);
        QCOMPARE(shown(s, "forgotLink"), forgot);
        QCOMPARE(textOf(s, "pageTitle"), QStringLiteral("Welcome back"));
        QVERIFY(!shown(s, "nameField"));

        f.click("toggleButton");
        QVERIFY(s->registering());
        QCOMPARE(textOf(s, "pageTitle"), QStringLiteral("Create account"));
        QCOMPARE(buttonText(s, "submitButton"), registerText);
        QVERIFY(shown(s, "nameField") && shown(s, "shopField") && shown(s, "emailField"));
        // Registration hides both of these in every row, even where the service offers them and
        // sign-in mode has just shown them.
        QVERIFY(!shown(s, "smsLoginButton"));
        QVERIFY(!shown(s, "forgotLink"));
        QCOMPARE(buttonText(s, "toggleButton"), QStringLiteral("Already have an account? Login"));
    }

    void fieldErrorsStandUnderTheirFields_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("errors"); // name, shop, phone, email, password
        QTest::newRow("all empty") << QString() << QString() << QString() << QString()
                                   << QStringList{QStringLiteral("Required"), QStringLiteral("Required"),
                                                  QStringLiteral("Enter a valid mobile number"), QString(),
                                                  QStringLiteral("At least 6 characters")};
        // Each value misses its rule narrowly: the address has no dot after the @, and the
        // password has five characters where six are needed. The shop field is not typed into in
        // any row, so its error is "Required" throughout.
        QTest::newRow("short number, bad email, five characters")
            << QStringLiteral("Asad") << QStringLiteral("12345") << QStringLiteral("asad@shop")
            << QStringLiteral("12345")
            << QStringList{QString(), QStringLiteral("Required"), QStringLiteral("Enter a valid mobile number"),
                           QStringLiteral("Enter a valid email or leave it empty"),
                           QStringLiteral("At least 6 characters")};
        // Names and passwords are treated differently: two spaces count as an empty name, while
        // six spaces count as six password characters. The dash in the number is accepted.
        QTest::newRow("six spaces pass") << QStringLiteral("  ") << QStringLiteral("0300-1234567") << QString()
                                         << QStringLiteral("      ")
                                         << QStringList{QStringLiteral("Required"), QStringLiteral("Required"),
                                                        QString(), QString(), QString()};
    }
    void fieldErrorsStandUnderTheirFields()
    {
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QStringList, errors);
        test::SigninFixture f;
        QVERIFY(f.start());
        f.click("toggleButton");
        f.type("nameField", name);
        f.type("phoneField", phone);
        f.type("emailField", email);
        f.type("passwordField", password);
        f.click("submitButton");
        // Gathers all five fields in the order of the `errors` column, so an unexpected message
        // under a field that should have none fails the row as well. An empty string means no
        // error.
        const QStringList got{f.fieldError("nameField"), f.fieldError("shopField"), f.fieldError("phoneField"),
                              f.fieldError("emailField"), f.fieldError("passwordField")};
        QCOMPARE(got, errors);
        QVERIFY(!f.login()->busy()); // nothing was sent
        QCOMPARE(f.service.messages().size(), 0);
    }

    // Four digits are not enough for a code request. The refusal is the form's own error, not one
    // under a field, and the navigator stays at depth 1 because no code screen is pushed.
    void smsSignInNeedsTheNumberFirst()
    {
        test::SigninFixture f;
        QVERIFY(f.start());
        f.type("phoneField", QStringLiteral("0300"));
        f.click("smsLoginButton");
        QCOMPARE(f.login()->error(), QStringLiteral("Enter your mobile number first"));
        QCOMPARE(f.root->navigator()->depth(), 1);
    }

    // Takes one registration through three attempts on the same code screen: five digits, a wrong
    // sixth, then the right code. The field's content carries over from one step to the next, so
    // the steps cannot be reordered.
    void registrationWithACode()
    {
        test::SigninFixture f;
        QVERIFY(f.start());
        f.click("toggleButton");
        f.type("nameField", QStringLiteral("Asad"));
        f.type("shopField", QStringLiteral("Asad Store"));
        f.type("phoneField", QStringLiteral("0300-1234567"));
        f.type("passwordField", QStringLiteral("secret1"));
        f.click("submitButton");
        QTRY_VERIFY(qobject_cast<OtpScreen*>(f.top()));
        auto* otp = qobject_cast<OtpScreen*>(f.top());
        QCOMPARE(otp->findChild<Text*>(QStringLiteral("pageTitle"))->source(), QStringLiteral("Verify your mobile"));
        QVERIFY(textOf(otp, "sentTo").startsWith(QStringLiteral("We sent a code to ")));
        const QString code = f.service.lastCode();
        // The steps below cut the code at fixed places, and code.at(5) needs a sixth character to
        // exist, so the length is settled first.
        QCOMPARE(code.size(), 6);

        // Five digits and "Verify": refused here.
        QLineEdit* edit = otp->codeField()->edit();
        QTest::keyClicks(edit, code.left(5));
        f.click("verifyButton", otp);
        QCOMPARE(otp->codeField()->error(), QStringLiteral("Enter the 6-digit code"));
        // A wrong sixth digit submits by itself; the service's refusal empties the field.
        QTest::keyClick(edit, code.at(5) == QLatin1Char('9') ? '0' : '9');
        // The digit just typed cannot match: it is 9, or 0 when the code itself ends in 9, so
        // 123456 is sent as 123459. No events are processed between the key and this check, so the
        // submit has to start within the key press.
        QVERIFY(otp->busy());
        QTRY_VERIFY(!otp->busy());
        QVERIFY(!otp->codeField()->error().isEmpty());
        QCOMPARE(edit->text(), QString());
        QVERIFY(!f.session->signedIn());

        // Typing clears the error; the right code signs in and the pages above the root go.
        QTest::keyClicks(edit, code.left(1));
        // One digit is enough to clear the error. The other five then complete the code, which is
        // sent without a click on "Verify".
        QCOMPARE(otp->codeField()->error(), QString());
        QTest::keyClicks(edit, code.mid(1));
        QTRY_VERIFY(f.session->signedIn());
        // Polled separately, since the session can be signed in before the navigator has dropped
        // the pages above its root.
        QTRY_COMPARE(f.root->navigator()->depth(), 1);
        QCOMPARE(f.root->page(), KelvoraApp::Page::Home);
        // Signing in must also leave the session with an open database that holds a settings row.
        QVERIFY(f.session->db()->settingsRow());
    }

    // The account is created directly on the service, not through this till, so the correct
    // password alone leads to a code screen instead of the home page.
    void newDeviceAsksForACode()
    {
        test::SigninFixture f;
        QVERIFY(f.start());
        QVERIFY(f.service.registerAccount(QStringLiteral("03004440004")).ok());
        // Typed with a space although the account was registered without one; both spellings must
        // reach the same account.
        f.type("phoneField", QStringLiteral("0300 4440004"));
        f.type("passwordField", QStringLiteral("secret1"));
        QTest::keyClick(f.field("passwordField"), Qt::Key_Return); // Enter submits
        QTRY_VERIFY(qobject_cast<OtpScreen*>(f.top()));
        auto* otp = qobject_cast<OtpScreen*>(f.top());
        QCOMPARE(otp->findChild<Text*>(QStringLiteral("pageTitle"))->source(), QStringLiteral("Confirm this device"));
        // "Wrong number? Go back" returns to the form with the number still typed.
        f.click("goBackButton", otp);
        QTRY_VERIFY(qobject_cast<LoginScreen*>(f.top()));
        QCOMPARE(f.field("phoneField")->text(), QStringLiteral("0300 4440004"));
        // The password survived the way back as well, since the form is submitted again without
        // typing it.
        f.click("submitButton");
        QTRY_VERIFY(qobject_cast<OtpScreen*>(f.top()));
        // Both the page and the code are fetched afresh: the earlier `otp` pointer belongs to the
        // page that was left, and the second request may have brought a new code.
        QTest::keyClicks(qobject_cast<OtpScreen*>(f.top())->codeField()->edit(), f.service.lastCode());
        QTRY_COMPARE(f.root->page(), KelvoraApp::Page::Home);
    }

    // Two failures follow each other on one form: a refusal by the running service for a number
    // this test never registered, then a request after the service has been stopped. Each must end
    // the busy state and show its own message.
    void serviceErrorsAndNoConnection()
    {
        test::SigninFixture f;
        QVERIFY(f.start(QStringLiteral("")));
        f.type("phoneField", QStringLiteral("03005550005"));
        f.type("passwordField", QStringLiteral("secret1"));
        f.click("submitButton");
        // Checked before any events run, while the request is still open; the disabled button
        // keeps a second click from sending another one.
        QVERIFY(f.login()->busy());
        QVERIFY(!f.find<QPushButton>("submitButton")->isEnabled());
        QTRY_VERIFY(!f.login()->busy());
        QCOMPARE(f.login()->error(), QStringLiteral("Wrong mobile number or password"));

        f.service.stop();
        f.click("submitButton");
        QTRY_VERIFY(!f.login()->busy());
        QCOMPARE(f.login()->error(), QStringLiteral("Internet is required to sign in. Check your connection."));
        // Switching between sign-in and registration clears the error.
        f.click("toggleButton");
        QCOMPARE(f.login()->error(), QString());
    }

    void resendCountsDown()
    {
        test::SigninFixture f;
        QVERIFY(f.start(QString(), {QStringLiteral("--resend-after"), QStringLiteral("30")}));
        QVERIFY(f.service.registerAccount(QStringLiteral("03006660006")).ok());
        f.type("phoneField", QStringLiteral("03006660006"));
        f.click("smsLoginButton");
        QTRY_VERIFY(qobject_cast<OtpScreen*>(f.top()));
        auto* otp = qobject_cast<OtpScreen*>(f.top());
        QCOMPARE(otp->findChild<Text*>(QStringLiteral("pageTitle"))->source(), QStringLiteral("Sign in with SMS code"));
        ResendBar* bar = otp->resendBar();
        QVERIFY(bar->timer()->isActive());
        bar->timer()->stop(); // the test moves the seconds on itself
        QCOMPARE(textOf(bar, "resendCountdown"), QStringLiteral("Resend code in 30s"));
        QVERIFY(!shown(bar, "resendButton"));
        // 29 ticks take the count from 30 to 1, the last value shown as a countdown. The thirtieth
        // reaches 0 and swaps the text for the button.
        for (int i = 0; i < 29; ++i)
            bar->tick();
        QCOMPARE(textOf(bar, "resendCountdown"), QStringLiteral("Resend code in 1s"));
        bar->tick();
        QVERIFY(!shown(bar, "resendCountdown"));
        QVERIFY(shown(bar, "resendButton"));

        // Too early for this service: its message shows under the bar.
        const int before = f.service.messages().size();
        // Only the bar's count was moved on by hand. Hardly any real time has passed, so the
        // service still holds to its 30 seconds and refuses.
        f.click("resendButton", bar);
        QTRY_VERIFY(!textOf(bar, "resendError").isEmpty());
        // An unchanged message count shows that the refused request sent no second code.
        QCOMPARE(f.service.messages().size(), before);
    }

    // Covers the opposite start: the bar begins at 0 with its button ready, and a successful
    // resend starts a countdown that was not running before.
    void resendRestartsAtSixty()
    {
        test::SigninFixture f;
        QVERIFY(f.start());
        QVERIFY(f.service.registerAccount(QStringLiteral("03006660007")).ok());
        f.type("phoneField", QStringLiteral("03006660007"));
        f.click("smsLoginButton");
        QTRY_VERIFY(qobject_cast<OtpScreen*>(f.top()));
        ResendBar* bar = qobject_cast<OtpScreen*>(f.top())->resendBar();
        QCOMPARE(bar->left(), 0); // this service lets a code go again at once
        const int before = f.service.messages().size();
        f.click("resendButton", bar);
        // The jump from 0 to 60 comes with the answer to the resend, so it has to be waited for.
        QTRY_COMPARE(bar->left(), 60);
        QVERIFY(bar->timer()->isActive());
        QCOMPARE(textOf(bar, "resendCountdown"), QStringLiteral("Resend code in 60s"));
        QCOMPARE(f.service.messages().size(), before + 1);
    }

    void recoveryByEmailOnly()
    {
        test::SigninFixture f;
        QVERIFY(f.start(QStringLiteral("reset_email")));
        f.click("forgotLink");
        auto* forgot = qobject_cast<ForgotScreen*>(f.top());
        QVERIFY(forgot);
        QCOMPARE(forgot->channel(), QStringLiteral("email"));
        // The SMS choice stays on the page but is disabled, and the channel has already settled on
        // email without a click.
        QVERIFY(!f.find<QPushButton>("smsChoice")->isEnabled());
        QVERIFY(!shown(forgot, "phoneField"));
        f.type("emailField", QStringLiteral("asad@shop"));
        f.click("sendButton");
        QCOMPARE(f.fieldError("emailField"), QStringLiteral("Enter a valid email address"));
        // Works only if type() replaces the field's content; added to the earlier text, the
        // address would contain two @ signs and be refused again.
        f.type("emailField", QStringLiteral("asad@shop.pk"));
        f.click("sendButton");
        // This test registers no account with that address, yet the reset page opens all the same.
        QTRY_VERIFY(qobject_cast<ResetPasswordScreen*>(f.top()));
        QVERIFY(textOf(f.top(), "intro").contains(QStringLiteral("your email")));
    }

    void recoveryNotOffered()
    {
        test::SigninFixture f;
        QVERIFY(f.start(QStringLiteral("")));
        // Pushed by hand because the form hides its forgot link when the service offers no
        // recovery. A default AuthConfig has neither channel on, and the page then does not create
        // a send button at all.
        auto* forgot = new ForgotScreen(*f.session, AuthConfig(), QString());
        f.root->navigator()->push(forgot);
        QCOMPARE(textOf(forgot, "notAvailable"),
                 QStringLiteral("Password reset is not available on this server. Please contact support."));
        QVERIFY(!forgot->findChild<QPushButton*>(QStringLiteral("sendButton")));
    }

    void passwordResetBySms()
    {
        test::SigninFixture f;
        QVERIFY(f.start());
        QVERIFY(f.service.registerAccount(QStringLiteral("03007770007")).ok());
        f.type("phoneField", QStringLiteral("03007770007"));
        f.click("forgotLink");
        auto* forgot = qobject_cast<ForgotScreen*>(f.top());
        QCOMPARE(forgot->channel(), QStringLiteral("sms"));
        QCOMPARE(f.field("phoneField")->text(), QStringLiteral("03007770007")); // carried over
        f.click("sendButton");
        QTRY_VERIFY(qobject_cast<ResetPasswordScreen*>(f.top()));
        auto* reset = qobject_cast<ResetPasswordScreen*>(f.top());
        QVERIFY(textOf(reset, "intro").contains(QStringLiteral("your mobile")));
        const QString code = f.service.lastCode();
        // Counted after the code went out, so the comparison at the end shows that changing the
        // password sends no further message.
        const int sent = f.service.messages().size();

        QTest::keyClicks(reset->findChild<CodeField*>()->edit(), code);
        f.type("passwordField", QStringLiteral("newpass1"), reset);
        f.type("repeatField", QStringLiteral("newpass2"), reset);
        f.click("changeButton", reset);
        QCOMPARE(reset->error(), QStringLiteral("The two passwords do not match"));
        QVERIFY(!reset->busy()); // nothing sent
        // Now both rules are broken: "short" has five characters and differs from "newpass2" in
        // the other field. The length message appears, so length is checked before the match. In
        // the step before, both entries had eight characters and only the match failed.
        f.type("passwordField", QStringLiteral("short"), reset);
        f.click("changeButton", reset);
        QCOMPARE(reset->error(), QStringLiteral("The new password needs at least 6 characters"));

        // Matches what the repeat field still holds from the first attempt, so that field needs no
        // retyping.
        f.type("passwordField", QStringLiteral("newpass2"), reset);
        QTest::keyClick(f.field("repeatField", reset), Qt::Key_Return);
        QTRY_COMPARE(f.root->navigator()->depth(), 1);
        // Looked up under the root, because the page that changed the password is already gone
        // when the message shows.
        auto* bar = f.root->findChild<ToastBar*>();
        QVERIFY(bar);
        QCOMPARE(bar->message(), QStringLiteral("Password changed. Sign in with your new password."));
        QVERIFY(!f.session->signedIn());
        QCOMPARE(f.service.messages().size(), sent);
        // Asks the service itself, so the new password is proven to work there and not just
        // reported by the message on the till.
        QVERIFY(f.service.login(QStringLiteral("03007770007"), QStringLiteral("newpass2"), QStringLiteral("device-a"))
                    .ok());
    }

    void languageSwitchOnTheForm()
    {
        test::SigninFixture f;
        QVERIFY(f.start());
        auto* lang = f.find<QToolButton>("languageSwitch");
        // The switch names the language it leads to, not the current one: Urdu while the form is
        // English, and English after the click.
        QCOMPARE(lang->text(), QStringLiteral("اردو"));
        QTest::mouseClick(lang, Qt::LeftButton);
        QCOMPARE(f.session->lang(), QStringLiteral("ur"));
        QTRY_COMPARE(lang->text(), QStringLiteral("English"));
        // Reads text(), the displayed wording. The source() that textOf() returns is compared in
        // English elsewhere and would not show the translation.
        QTRY_COMPARE(f.login()->findChild<Text*>(QStringLiteral("pageTitle"))->text(),
                     trUr(QStringLiteral("Welcome back")));
        QCOMPARE(buttonText(f.login(), "submitButton"), trUr(QStringLiteral("Login")));
        QTRY_COMPARE(f.login()->layoutDirection(), Qt::RightToLeft);
        // The same button pointer is clicked again, so the form has to be translated in place;
        // rebuilding it would leave `lang` dangling.
        QTest::mouseClick(lang, Qt::LeftButton);
        QCOMPARE(f.session->lang(), QStringLiteral("en"));
        QTRY_COMPARE(buttonText(f.login(), "submitButton"), QStringLiteral("Login"));
    }
};

// Supplies main() and runs the slots. The moc file included after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestSigninScreens)
#include "tst_signin_screens.moc"
