/*
 * Shows one form for both sign-in and account creation, and moves on to a code screen when the
 * service asks for a one-time code. rebuild() derives the visible fields, labels and enabled
 * buttons from m_registering, m_busy and m_config, so handlers change one of these and then call
 * it. A submit goes through validate() and run(), which keeps the busy state around the Session
 * call and shows its error. A successful reply that carries a challenge reaches openCode(), which
 * pushes an OtpScreen with closures for verifying and resending.
 */
#include "screens/login_screen/login_screen.h"

#include "core/i18n/language.h"
#include "core/session/auth_input.h"
#include "core/session/session.h"
#include "root/navigator.h"
#include "root/theme.h"
#include "screens/forgot_screen/forgot_screen.h"
#include "screens/icons/material_icon.h"
#include "screens/legal_screen/legal_links.h"
#include "screens/otp_screen/otp_screen.h"
#include "screens/ui/auth_card.h"
#include "screens/ui/error_text.h"
#include "screens/ui/form_field.h"
#include "screens/ui/navigator_of.h"
#include "screens/ui/text.h"
#include "screens/ui/tr_button.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovik {

// The widget pointers have no initial value, so everything rebuild() and placeFields() touch must
// be created before the first rebuild() near the end.
LoginScreen::LoginScreen(Session& session, QWidget* parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("LoginScreen"));
    const ThemeColors& t = currentTheme();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(16, 12, 16, 0);
    top->addStretch();
    m_langButton = new QToolButton(this);
    m_langButton->setObjectName(QStringLiteral("languageSwitch"));
    m_langButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_langButton->setIcon(materialIcon(QStringLiteral("translate"), t.primary));
    m_langButton->setAutoRaise(true);
    m_langButton->setCursor(Qt::PointingHandCursor);
    m_langButton->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; padding: 6px 10px; font-weight: 600; }").arg(t.primary.name()));
    // "ur" switches to "en"; every other value switches to "ur".
    connect(m_langButton, &QToolButton::clicked, this, [this] {
        m_session.setLang(m_session.lang() == QLatin1String("ur") ? QStringLiteral("en") : QStringLiteral("ur"));
    });
    top->addWidget(m_langButton);
    outer->addLayout(top);

    auto* card = new AuthCard(this);
    QVBoxLayout* body = card->body();
    body->addWidget(AuthCard::logo(84, card), 0, Qt::AlignHCenter);
    auto* brand = new Text(QStringLiteral("Tovik POS"), card);
    brand->setProperty("role", QStringLiteral("title"));
    brand->setAlignment(Qt::AlignCenter);
    body->addWidget(brand);
    m_heading = new Text(QString(), card);
    m_heading->setObjectName(QStringLiteral("pageTitle"));
    m_heading->setProperty("role", QStringLiteral("muted"));
    m_heading->setAlignment(Qt::AlignCenter);
    m_heading->setStyleSheet(QStringLiteral("font-size: 13pt;"));
    body->addWidget(m_heading);
    body->addSpacing(6);

    m_name = new FormField(QStringLiteral("Your name"), QStringLiteral("person"), card);
    m_name->setObjectName(QStringLiteral("nameField"));
    m_shop = new FormField(QStringLiteral("Shop / business name"), QStringLiteral("storefront"), card);
    m_shop->setObjectName(QStringLiteral("shopField"));
    m_phone = new FormField(QStringLiteral("Mobile number"), QStringLiteral("phone"), card);
    m_phone->setObjectName(QStringLiteral("phoneField"));
    m_phone->edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_email = new FormField(QStringLiteral("Email (optional)"), QStringLiteral("mail"), card);
    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_email->setNote(QStringLiteral("Lets you reset a forgotten password by email"));
    m_password = new FormField(QStringLiteral("Password"), QStringLiteral("lock"), card);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setPassword();
    // Enter submits from the password field only; the other fields do not connect returnPressed.
    connect(m_password->edit(), &QLineEdit::returnPressed, this, &LoginScreen::submit);
    // Registration puts its fields two by two on a wide window, so the whole form and its
    // button fit a 1280 x 720 till without scrolling.
    m_card = card;
    m_fields = new QGridLayout;
    m_fields->setContentsMargins(0, 0, 0, 0);
    m_fields->setHorizontalSpacing(16);
    m_fields->setVerticalSpacing(8);
    body->addLayout(m_fields);
    // textEdited reports changes made by the user, not those made by code. Typing removes the
    // error of that one field and leaves the form error alone.
    for (FormField* f : {m_name, m_shop, m_phone, m_email, m_password})
        connect(f->edit(), &QLineEdit::textEdited, f, [f] { f->setError({}); });

    m_forgot = new TrButton(QStringLiteral("Forgot password?"), TrButton::Kind::TextOnly, card);
    m_forgot->setObjectName(QStringLiteral("forgotLink"));
    connect(m_forgot, &QPushButton::clicked, this, &LoginScreen::openForgot);
    body->addWidget(m_forgot, 0, Qt::AlignTrailing);

    m_error = new ErrorText(QStringLiteral("formError"), card);
    body->addWidget(m_error);

    m_submit = new TrButton(QStringLiteral("Login"), TrButton::Kind::Filled, card);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    connect(m_submit, &QPushButton::clicked, this, &LoginScreen::submit);
    body->addWidget(m_submit);

    m_smsLogin = new TrButton(QStringLiteral("Login with SMS code"), TrButton::Kind::Outlined, card);
    m_smsLogin->setObjectName(QStringLiteral("smsLoginButton"));
    m_smsLogin->setIcon(materialIcon(QStringLiteral("sms"), t.primary));
    connect(m_smsLogin, &QPushButton::clicked, this, &LoginScreen::loginWithSms);
    body->addWidget(m_smsLogin);

    m_toggle = new TrButton(QString(), TrButton::Kind::TextOnly, card);
    m_toggle->setObjectName(QStringLiteral("toggleButton"));
    // Typed text survives the switch, because both modes use the same field widgets.
    connect(m_toggle, &QPushButton::clicked, this, [this] {
        m_registering = !m_registering;
        setError({});
        rebuild();
    });
    body->addWidget(m_toggle, 0, Qt::AlignHCenter);
    auto* legal = new LegalLinks(m_session, card);
    legal->setObjectName(QStringLiteral("legalLinks"));
    body->addWidget(legal);

    // The first pass shows the form with a default AuthConfig, without waiting for the service.
    // The second adds what the received configuration turns on.
    rebuild();
    m_session.authConfig(this, [this](const AuthConfig& config) {
        m_config = config;
        m_configLoaded = true;
        rebuild();
    });
}

// The label names the language the button switches to, not the current one, so it has to be set
// again when the language changes.
void LoginScreen::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        // A language's own name is never translated.
        m_langButton->setText(isUrdu() ? QStringLiteral("English") : QStringLiteral("اردو"));
    QWidget::changeEvent(event);
}

// Can be repeated freely: it sets each property from the current state and does not touch typed
// text or errors.
void LoginScreen::rebuild()
{
    m_langButton->setText(isUrdu() ? QStringLiteral("English") : QStringLiteral("اردو"));
    m_heading->setSource(m_registering ? QStringLiteral("Create account") : QStringLiteral("Welcome back"));
    m_name->setVisible(m_registering);
    m_shop->setVisible(m_registering);
    m_email->setVisible(m_registering);
    m_phone->setNote(m_registering && m_config.registration ? QStringLiteral("We will text you a code to confirm it")
                                                            : QString());
    // One recovery channel, SMS or email, is enough to offer the link.
    m_forgot->setVisible(!m_registering && (m_config.resetSms || m_config.resetEmail));
    m_forgot->setEnabled(!m_busy);
    // Three cases: sign-in gives "Login", registration with a code step gives "Send code", and
    // registration without one gives "Register".
    m_submit->setSource(!m_registering          ? QStringLiteral("Login")
                        : m_config.registration ? QStringLiteral("Send code")
                                                : QStringLiteral("Register"));
    m_submit->setBusy(m_busy);
    m_smsLogin->setVisible(!m_registering && m_config.loginOtp);
    m_smsLogin->setEnabled(!m_busy);
    m_toggle->setSource(m_registering ? QStringLiteral("Already have an account? Login")
                                      : QStringLiteral("New here? Create account"));
    // The mode may have changed, and with it the choice between one and two columns.
    placeFields();
}

// Two columns need both registration mode and a screen at least kPairedWidth wide. While
// registering, a width of 900 gives pairs and a 720 card; at 800, below the limit of 820, the
// fields go back to one column and the card to 440. Sign-in uses one column at any width.
void LoginScreen::placeFields()
{
    const bool pairs = m_registering && width() >= kPairedWidth;
    // m_paired is -1 before the first layout, then 0 for one column or 1 for pairs. Resizes and
    // busy changes that keep the arrangement stop here, so the grid is not rebuilt for each of
    // them.
    if (m_paired == int(pairs) && m_fields->count() > 0)
        return;
    m_paired = int(pairs);
    // removeWidget() only takes a field out of the grid; the widget, its text and its parent stay.
    // Without this a field would be in the grid twice.
    for (FormField* f : {m_name, m_shop, m_phone, m_email, m_password})
        m_fields->removeWidget(f);
    if (pairs) {
        m_fields->addWidget(m_name, 0, 0);
        m_fields->addWidget(m_shop, 0, 1);
        // The notes or errors under these two can differ in height; top alignment keeps their
        // boxes level.
        m_fields->addWidget(m_phone, 1, 0, Qt::AlignTop);
        m_fields->addWidget(m_email, 1, 1, Qt::AlignTop);
        m_fields->addWidget(m_password, 2, 0, 1, 2);
    } else {
        int row = 0;
        // Spanning both columns gives a field the full card width. Hidden fields still use up a
        // row number, but a hidden widget takes no room in the layout.
        for (FormField* f : {m_name, m_shop, m_phone, m_email, m_password})
            m_fields->addWidget(f, row++, 0, 1, 2);
    }
    m_card->setFixedWidth(pairs ? kPairedCardWidth : kCardWidth);
}

void LoginScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeFields();
}

void LoginScreen::setError(const QString& english) { m_error->setMessage(english); }

// Goes through rebuild() because three buttons depend on m_busy: submit, SMS sign-in and the
// recovery link.
void LoginScreen::setBusy(bool busy)
{
    m_busy = busy;
    rebuild();
}

// Runs all the checks that apply instead of stopping at the first failure, so the user sees each
// problem at once. With an empty name and a four-character password, both fields are marked and
// the result is false.
bool LoginScreen::validate()
{
    bool ok = true;
    // A passing check hands over an empty text, which also removes the error left by an earlier
    // attempt. Once ok is false, later passes cannot turn it back.
    const auto check = [&ok](FormField* f, const QString& error) {
        f->setError(error);
        ok = ok && error.isEmpty();
    };
    // These fields are hidden at sign-in, where an error on them would block the form without
    // being seen.
    if (m_registering) {
        check(m_name, m_name->text().trimmed().isEmpty() ? QStringLiteral("Required") : QString());
        check(m_shop, m_shop->text().trimmed().isEmpty() ? QStringLiteral("Required") : QString());
    }
    check(m_phone, validMobile(m_phone->text()) ? QString() : QStringLiteral("Enter a valid mobile number"));
    if (m_registering) {
        const QString email = m_email->text().trimmed();
        check(m_email, email.isEmpty() || validEmail(email) ? QString()
                                                            : QStringLiteral("Enter a valid email or leave it empty"));
    }
    // The password is not trimmed, so spaces count towards the six characters and are sent as
    // typed.
    check(m_password, m_password->text().size() >= 6 ? QString() : QStringLiteral("At least 6 characters"));
    return ok;
}

// The action must pass the callback it receives to one Session call. The screen stays busy until
// that callback runs, and meanwhile submit() and loginWithSms() return at once.
void LoginScreen::run(const std::function<void(AuthCallback)>& action, std::function<void(const AuthResult&)> onOk)
{
    setBusy(true);
    setError({});
    // onOk is moved into the callback because the reply can arrive after run() has returned.
    action([this, onOk = std::move(onOk)](const AuthResult& r) {
        if (r.apiError)
            setError(r.apiError->isNetwork() ? QStringLiteral("Internet is required to sign in. Check your connection.")
                                             : r.apiError->message());
        else if (!r.failure.isEmpty())
            setError(r.failure);
        // Busy ends before onOk runs, since onOk may push a code screen; on coming back from it
        // the form must accept input again.
        setBusy(false);
        if (r.ok() && onOk)
            onOk(r);
    });
}

// Reached from the button and from Enter in the password field. The busy test is needed for Enter,
// which does not go through the button.
void LoginScreen::submit()
{
    if (m_busy || !validate())
        return;
    const auto onOk = [this](const AuthResult& r) {
        // No challenge: the sign-in is complete and the root replaces this screen.
        if (r.challenge)
            openCode(r.challenge, r.challenge->purpose == QLatin1String("register")
                                      ? QStringLiteral("Verify your mobile")
                                      : QStringLiteral("Confirm this device"));
    };
    if (m_registering) {
        // The values are copied here, so the request carries what was in the form at this moment
        // even if the fields change later.
        const QString email = m_email->text().trimmed(), name = m_name->text().trimmed(), password = m_password->text(),
                      phone = m_phone->text(), shop = m_shop->text().trimmed();
        run([=, this](AuthCallback done) { m_session.registerAccount(email, name, password, phone, shop, this, done); },
            onOk);
    } else {
        const QString phone = m_phone->text(), password = m_password->text();
        run([=, this](AuthCallback done) { m_session.login(phone, password, this, done); }, onOk);
    }
}

// Skips validate(), which would demand a password that this route does not use; only the mobile
// number is checked.
void LoginScreen::loginWithSms()
{
    if (m_busy)
        return;
    if (!validMobile(m_phone->text())) {
        setError(QStringLiteral("Enter your mobile number first"));
        return;
    }
    const QString phone = m_phone->text();
    run([=, this](AuthCallback done) { m_session.loginWithSmsCode(phone, this, done); },
        [this](const AuthResult& r) { openCode(r.challenge, QStringLiteral("Sign in with SMS code")); });
}

// Does nothing without a navigator or a challenge, so callers may pass a null challenge.
void LoginScreen::openCode(const OtpChallengePtr& challenge, const QString& title)
{
    Navigator* nav = navigatorOf(this);
    if (!nav || !challenge)
        return;
    // The closures hold the Session and the challenge but not this screen, so they do not depend
    // on it staying alive. The Session must outlive the code screen.
    Session* s = &m_session;
    auto verify = [s, challenge](const QString& code, QObject* receiver, AuthCallback done) {
        s->verifyOtp(challenge, code, receiver, [receiver, done](const AuthResult& r) {
            // The navigator is looked up before done() runs, because done() may lead to the
            // receiver being destroyed. QPointer turns null if the navigator itself goes, and the
            // pop is then skipped.
            QPointer<Navigator> nav = navigatorOf(qobject_cast<QWidget*>(receiver));
            done(r);
            if (r.ok() && nav)
                nav->popToFirst();
        });
    };
    auto resend = [s, challenge](QObject* receiver, AuthCallback done) { s->resendOtp(challenge, receiver, done); };
    nav->push(new OtpScreen(challenge, title, verify, resend));
}

// The number goes along as typed, without a check, so it may be empty or incomplete.
void LoginScreen::openForgot()
{
    if (Navigator* nav = navigatorOf(this))
        nav->push(new ForgotScreen(m_session, m_config, m_phone->text()));
}

QString LoginScreen::error() const { return m_error->source(); }

} // namespace tovik
