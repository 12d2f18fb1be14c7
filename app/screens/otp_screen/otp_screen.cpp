/*
 * Collects a six-digit code and passes it to the verify function supplied by whoever opened the
 * screen. The sixth digit, Enter and the button all lead to submit(), where m_busy lets one
 * request run at a time. Failures are shown under the code box; on success this class only ends
 * the busy state, and moving to another screen is left to the supplied function. Sending the code
 * again is handled by ResendBar, which receives its own function.
 */
#include "screens/otp_screen/otp_screen.h"

#include "root/navigator.h"
#include "root/theme.h"
#include "screens/icons/material_icon.h"
#include "screens/otp_screen/code_field.h"
#include "screens/otp_screen/resend_bar.h"
#include "screens/ui/auth_card.h"
#include "screens/ui/navigator_of.h"
#include "screens/ui/text.h"
#include "screens/ui/title_bar.h"
#include "screens/ui/tr_button.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tovik {

OtpScreen::OtpScreen(OtpChallengePtr challenge, const QString& title, Verify onVerify, Resend onResend, QWidget* parent)
    : QWidget(parent), m_challenge(std::move(challenge)), m_onVerify(std::move(onVerify))
{
    setObjectName(QStringLiteral("OtpScreen"));
    const ThemeColors& t = currentTheme();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new TitleBar(title, this));
    auto* card = new AuthCard(this);
    QVBoxLayout* body = card->body();

    auto* icon = new QLabel(card);
    icon->setPixmap(materialPixmap(m_challenge->channel == QLatin1String("email") ? QStringLiteral("mark_email_read")
                                                                                  : QStringLiteral("sms"),
                                   t.primary, 64, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    body->addWidget(icon);
    auto* heading = new Text(QStringLiteral("Enter the 6-digit code"), card);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("font-size: 15pt; font-weight: 700;"));
    body->addWidget(heading);
    // sentTo may be empty, and the sentence then leaves the destination out.
    auto* sent = new Text(m_challenge->sentTo.isEmpty() ? QStringLiteral("We sent you a code.")
                                                        : QStringLiteral("We sent a code to ") + m_challenge->sentTo,
                          card);
    sent->setObjectName(QStringLiteral("sentTo"));
    sent->setProperty("role", QStringLiteral("muted"));
    sent->setAlignment(Qt::AlignCenter);
    sent->setWordWrap(true);
    body->addWidget(sent);

    m_code = new CodeField(card);
    // Each change removes the old error, and reaching six digits submits without a button press. A
    // pasted full code does the same in one step.
    connect(m_code, &CodeField::changed, this, [this](const QString& text) {
        m_code->setError({});
        if (text.size() == 6)
            submit();
    });
    connect(m_code->edit(), &QLineEdit::returnPressed, this, &OtpScreen::submit);
    body->addWidget(m_code);

    m_verify = new TrButton(QStringLiteral("Verify"), TrButton::Kind::Filled, card);
    m_verify->setObjectName(QStringLiteral("verifyButton"));
    connect(m_verify, &QPushButton::clicked, this, &OtpScreen::submit);
    body->addWidget(m_verify);

    m_resend = new ResendBar(m_challenge->resendIn, std::move(onResend), card);
    body->addWidget(m_resend);

    auto* back = new TrButton(QStringLiteral("Wrong number? Go back"), TrButton::Kind::TextOnly, card);
    back->setObjectName(QStringLiteral("goBackButton"));
    connect(back, &QPushButton::clicked, this, [this] {
        if (Navigator* nav = navigatorOf(this))
            nav->pop();
    });
    body->addWidget(back, 0, Qt::AlignHCenter);
}

void OtpScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_verify->setBusy(busy);
}

// The busy test matters because typing the sixth digit has already submitted, and an Enter pressed
// right after it would otherwise send the same code twice.
void OtpScreen::submit()
{
    if (m_busy)
        return;
    const QString code = m_code->text().trimmed();
    if (code.size() != 6) {
        m_code->setError(QStringLiteral("Enter the 6-digit code"));
        return;
    }
    setBusy(true);
    m_code->setError({});
    m_onVerify(code, this, [this](const AuthResult& r) {
        setBusy(false);
        if (r.apiError) {
            const QString message =
                r.apiError->isNetwork() ? QStringLiteral("No internet connection") : r.apiError->message();
            // Clear first, then set the error: clearing emits changed(), whose handler in the
            // constructor wipes the error text. In the opposite order the message would vanish at
            // once. The empty text does not submit again, as its size is not 6.
            m_code->clear();
            m_code->setError(message);
        } else if (!r.failure.isEmpty()) {
            // The digits stay in the box here, so the user can correct them.
            m_code->setError(r.failure);
        }
    });
}

} // namespace tovik
