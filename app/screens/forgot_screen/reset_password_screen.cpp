/*
 * Takes the code and a new password typed twice, checks them locally and hands them to the session
 * with the challenge given to the constructor. submit reports the first failed check in the error
 * line; the callback either shows the session's error or returns to the first page with a toast.
 * The resend bar works beside this on the same challenge, without passing through submit or the
 * busy flag.
 */
#include "screens/forgot_screen/reset_password_screen.h"

#include "core/session/session.h"
#include "root/navigator.h"
#include "root/theme.h"
#include "screens/otp_screen/code_field.h"
#include "screens/otp_screen/resend_bar.h"
#include "screens/ui/auth_card.h"
#include "screens/ui/error_text.h"
#include "screens/ui/form_field.h"
#include "screens/ui/navigator_of.h"
#include "screens/ui/text.h"
#include "screens/ui/title_bar.h"
#include "screens/ui/toast_bar.h"
#include "screens/ui/tr_button.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace tovik {

ResetPasswordScreen::ResetPasswordScreen(Session& session, OtpChallengePtr challenge, QWidget* parent)
    : QWidget(parent), m_session(session), m_challenge(std::move(challenge))
{
    setObjectName(QStringLiteral("ResetPasswordScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new TitleBar(QStringLiteral("New password"), this));
    auto* card = new AuthCard(this);
    QVBoxLayout* body = card->body();
    auto* intro = new Text(QStringLiteral("If an account matches, a code was sent to ")
                               + (m_challenge->channel == QLatin1String("email") ? QStringLiteral("your email")
                                                                                 : QStringLiteral("your mobile"))
                               + QStringLiteral(".\nEnter it below and choose a new password."),
                           card);
    intro->setObjectName(QStringLiteral("intro"));
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignCenter);
    body->addWidget(intro);

    m_code = new CodeField(card);
    // An error left from the last try goes away when the code changes.
    connect(m_code, &CodeField::changed, this, [this] { setError({}); });
    body->addWidget(m_code);
    m_password = new FormField(QStringLiteral("New password"), QStringLiteral("lock"), card);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setPassword();
    body->addWidget(m_password);
    m_repeat = new FormField(QStringLiteral("Repeat new password"), QStringLiteral("lock"), card);
    m_repeat->setObjectName(QStringLiteral("repeatField"));
    m_repeat->setPassword();
    connect(m_repeat->edit(), &QLineEdit::returnPressed, this, &ResetPasswordScreen::submit);
    body->addWidget(m_repeat);
    m_error = new ErrorText(QStringLiteral("formError"), card);
    body->addWidget(m_error);
    m_submit = new TrButton(QStringLiteral("Change password"), TrButton::Kind::Filled, card);
    m_submit->setObjectName(QStringLiteral("changeButton"));
    connect(m_submit, &QPushButton::clicked, this, &ResetPasswordScreen::submit);
    body->addWidget(m_submit);
    // The resend function holds its own copies of the session pointer and the challenge instead of
    // capturing this, so it does not depend on the screen's members.
    Session* s = &m_session;
    OtpChallengePtr c = m_challenge;
    m_resend = new ResendBar(
        m_challenge->resendIn, [s, c](QObject* receiver, AuthCallback done) { s->resendOtp(c, receiver, done); }, card);
    body->addWidget(m_resend);
    auto* note = new Text(QStringLiteral("You will be signed out of all devices."), card);
    note->setProperty("role", QStringLiteral("muted"));
    note->setAlignment(Qt::AlignCenter);
    QFont f = note->font();
    f.setPointSizeF(f.pointSizeF() * 0.9);
    note->setFont(f);
    body->addWidget(note);
}

void ResetPasswordScreen::setError(const QString& english) { m_error->setMessage(english); }

// Checks run in the order of the fields and stop at the first failure, so one message shows at a
// time. Enter in the repeat field also leads here, which is why m_busy is tested besides the
// button's own busy state.
void ResetPasswordScreen::submit()
{
    if (m_busy)
        return;
    // Spaces around a pasted code are dropped: " 123456" counts 6 and passes. The passwords are
    // taken as typed, spaces included.
    const QString code = m_code->text().trimmed();
    if (code.size() != 6)
        return setError(QStringLiteral("Enter the 6-digit code"));
    if (m_password->text().size() < 6)
        return setError(QStringLiteral("The new password needs at least 6 characters"));
    if (m_password->text() != m_repeat->text())
        return setError(QStringLiteral("The two passwords do not match"));
    // Set before the call, so an answer that came at once would still clear it.
    m_busy = true;
    m_submit->setBusy(true);
    setError({});
    m_session.resetPassword(m_challenge, code, m_password->text(), this, [this](const AuthResult& r) {
        m_busy = false;
        m_submit->setBusy(false);
        if (r.apiError) {
            setError(r.apiError->isNetwork() ? QStringLiteral("No internet connection") : r.apiError->message());
            return;
        }
        // popToFirst leaves this very screen, so from there on the local nav is used and no member
        // is touched. The QPointer turns null if the navigator is deleted.
        QPointer<Navigator> nav = navigatorOf(this);
        if (!nav)
            return;
        nav->popToFirst();
        toast(nav, QStringLiteral("Password changed. Sign in with your new password."));
    });
}

QString ResetPasswordScreen::error() const { return m_error->source(); }

} // namespace tovik
