/*
 * Lets the user ask for a reset code by SMS or e-mail and moves on to the screen that takes the
 * code. The constructor builds the form from the channels the config allows, or just a notice when
 * there are none. setChannel keeps the channel, the two choice buttons and the visible field in
 * step; send reads that channel to pick the field to check and the session call to make. The
 * answer comes back through one callback, which shows the error or pushes ResetPasswordScreen with
 * the challenge from the result.
 */
#include "screens/forgot_screen/forgot_screen.h"

#include "core/i18n/translate.h"
#include "core/session/auth_input.h"
#include "core/session/session.h"
#include "root/navigator.h"
#include "root/theme.h"
#include "screens/forgot_screen/reset_password_screen.h"
#include "screens/icons/material_icon.h"
#include "screens/ui/auth_card.h"
#include "screens/ui/error_text.h"
#include "screens/ui/form_field.h"
#include "screens/ui/navigator_of.h"
#include "screens/ui/text.h"
#include "screens/ui/title_bar.h"
#include "screens/ui/tr_button.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tovik {

ForgotScreen::ForgotScreen(Session& session, const AuthConfig& config, const QString& phone, QWidget* parent)
    : QWidget(parent), m_session(session), m_config(config)
{
    setObjectName(QStringLiteral("ForgotScreen"));
    const ThemeColors& t = currentTheme();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new TitleBar(QStringLiteral("Forgot password"), this));
    auto* card = new AuthCard(this);
    QVBoxLayout* body = card->body();
    auto* icon = new QLabel(card);
    icon->setPixmap(materialPixmap(QStringLiteral("lock_reset"), t.primary, 64, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    body->addWidget(icon);
    auto* heading = new Text(QStringLiteral("Reset your password"), card);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("font-size: 15pt; font-weight: 700;"));
    body->addWidget(heading);

    // The form's widget pointers stay null after this return. setChannel and send use them without
    // a check, so neither may be called on such a screen; nothing is connected to them here.
    if (!config.resetSms && !config.resetEmail) {
        auto* none =
            new Text(QStringLiteral("Password reset is not available on this server. Please contact support."), card);
        none->setObjectName(QStringLiteral("notAvailable"));
        none->setWordWrap(true);
        none->setAlignment(Qt::AlignCenter);
        body->addWidget(none);
        return;
    }

    body->addWidget(new Text(QStringLiteral("Send the code by"), card));
    auto* choice = new QHBoxLayout;
    choice->setSpacing(0);
    // A button group is exclusive by default, so checking one choice unchecks the other.
    auto* group = new QButtonGroup(this);
    const auto segment = [&](const QString& english, const QString& name, bool enabled) {
        auto* b = new TrButton(english, TrButton::Kind::Outlined, card);
        b->setObjectName(name);
        b->setCheckable(true);
        // A channel the config does not offer stays in view but cannot be clicked.
        b->setEnabled(enabled);
        // The outline is written with its alpha (#AARRGGBB); plain name() gives #RRGGBB and would
        // draw a translucent outline solid.
        b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: 1px solid %1; color: %2; }"
                                        "QPushButton:checked { background: %3; color: %4; font-weight: 600; }"
                                        "QPushButton:disabled { color: %5; }")
                             .arg(t.fieldOutline.name(QColor::HexArgb), t.onSurface.name(), t.primaryContainer.name(),
                                  t.onPrimaryContainer.name(), t.onSurfaceVariant.name()));
        group->addButton(b);
        choice->addWidget(b);
        return b;
    };
    m_sms = segment(QStringLiteral("SMS"), QStringLiteral("smsChoice"), config.resetSms);
    m_emailChoice = segment(QStringLiteral("Email"), QStringLiteral("emailChoice"), config.resetEmail);
    connect(m_sms, &QPushButton::clicked, this, [this] { setChannel(QStringLiteral("sms")); });
    connect(m_emailChoice, &QPushButton::clicked, this, [this] { setChannel(QStringLiteral("email")); });
    body->addLayout(choice);

    m_phone = new FormField(QStringLiteral("Mobile number of your account"), QStringLiteral("phone"), card);
    m_phone->setObjectName(QStringLiteral("phoneField"));
    m_phone->edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_phone->edit()->setText(phone);
    m_phone->setNote(QStringLiteral("The code is sent to this mobile number by SMS."));
    m_email = new FormField(QStringLiteral("Recovery email of your account"), QStringLiteral("mail"), card);
    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_email->setNote(QStringLiteral(
        "The code is sent to this address. It only works for a recovery email you have confirmed in Settings."));
    for (FormField* f : {m_phone, m_email}) {
        body->addWidget(f);
        connect(f->edit(), &QLineEdit::returnPressed, this, &ForgotScreen::send);
    }

    m_error = new ErrorText(QStringLiteral("formError"), card);
    body->addWidget(m_error);
    m_send = new TrButton(QStringLiteral("Send code"), TrButton::Kind::Filled, card);
    m_send->setObjectName(QStringLiteral("sendButton"));
    connect(m_send, &QPushButton::clicked, this, &ForgotScreen::send);
    body->addWidget(m_send);

    // SMS comes first when both channels are offered. The call needs both buttons and both fields,
    // so it stays after them.
    setChannel(config.resetSms ? QStringLiteral("sms") : QStringLiteral("email"));
}

// Anything but "sms" counts as e-mail. In the exclusive group the checked button ignores
// setChecked(false) and is released when the other one is checked, so the pair of calls works from
// either state.
void ForgotScreen::setChannel(const QString& channel)
{
    m_channel = channel;
    const bool sms = channel == QLatin1String("sms");
    m_sms->setChecked(sms);
    m_emailChoice->setChecked(!sms);
    m_phone->setVisible(sms);
    m_email->setVisible(!sms);
}

void ForgotScreen::setError(const QString& english) { m_error->setMessage(english); }

void ForgotScreen::send()
{
    // Enter in a field gets here without the button, so this flag is what stops a second request
    // while one is running.
    if (m_busy)
        return;
    const bool sms = m_channel == QLatin1String("sms");
    FormField* field = sms ? m_phone : m_email;
    const bool valid = sms ? validMobile(m_phone->text()) : validEmail(m_email->text());
    // A valid entry passes an empty message, which replaces the error of an earlier try.
    field->setError(valid ? QString()
                    : sms ? QStringLiteral("Enter a valid mobile number")
                          : QStringLiteral("Enter a valid email address"));
    if (!valid)
        return;
    m_busy = true;
    m_send->setBusy(true);
    setError({});
    // Clears the busy state before looking at the result, so the user can try again after a
    // failure, and the form is usable for one who comes back from the next screen.
    auto done = [this](const AuthResult& r) {
        m_busy = false;
        m_send->setBusy(false);
        if (r.apiError) {
            setError(r.apiError->isNetwork() ? QStringLiteral("No internet connection") : r.apiError->message());
            return;
        }
        // Without a navigator for this widget nothing is pushed.
        if (Navigator* nav = navigatorOf(this))
            nav->push(new ResetPasswordScreen(m_session, r.challenge));
    };
    if (sms)
        m_session.forgotPassword(m_phone->text(), QStringLiteral("sms"), this, done);
    else
        m_session.forgotPasswordByEmail(m_email->text().trimmed(), this, done);
}

} // namespace tovik
