/*
 * Alternates between a countdown and a resend button, both driven by m_left: 1 or more shows the
 * countdown, 0 shows the button. tick() lowers it each second, resend() sets it again after a
 * request, and refresh() brings the widgets in line after every change.
 */
#include "screens/otp_screen/resend_bar.h"

#include "root/theme.h"
#include "screens/icons/material_icon.h"
#include "screens/ui/error_text.h"
#include "screens/ui/text.h"
#include "screens/ui/tr_button.h"

#include <QVBoxLayout>

namespace tovik {

ResendBar::ResendBar(int seconds, Resend onResend, QWidget* parent)
    : QWidget(parent), m_onResend(std::move(onResend)), m_left(seconds)
{
    setObjectName(QStringLiteral("ResendBar"));
    const ThemeColors& t = currentTheme();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_countdown = new Text(QString(), this);
    m_countdown->setObjectName(QStringLiteral("resendCountdown"));
    m_countdown->setProperty("role", QStringLiteral("muted"));
    m_countdown->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_countdown);
    m_button = new TrButton(QStringLiteral("Resend code"), TrButton::Kind::TextOnly, this);
    m_button->setObjectName(QStringLiteral("resendButton"));
    m_button->setIcon(materialIcon(QStringLiteral("refresh"), t.primary));
    connect(m_button, &QPushButton::clicked, this, &ResendBar::resend);
    layout->addWidget(m_button, 0, Qt::AlignHCenter);
    m_error = new ErrorText(QStringLiteral("resendError"), this, Qt::AlignCenter);
    layout->addWidget(m_error);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &ResendBar::tick);
    // A wait of zero or less starts no timer and offers the button at once.
    if (m_left >= 1)
        m_timer.start();
    else
        m_left = 0;
    refresh();
}

// From 2 the first tick gives 1 and the next gives 0, which stops the timer; m_left never goes
// below zero.
void ResendBar::tick()
{
    if (m_left > 1) {
        --m_left;
    } else {
        m_timer.stop();
        m_left = 0;
    }
    refresh();
}

void ResendBar::refresh()
{
    m_countdown->setVisible(m_left >= 1);
    m_countdown->setSource(QStringLiteral("Resend code in %1s").arg(m_left));
    m_button->setVisible(m_left < 1);
    m_button->setEnabled(!m_running);
}

// m_running blocks a second request until the reply arrives.
void ResendBar::resend()
{
    if (m_running)
        return;
    m_running = true;
    m_error->setMessage({});
    refresh();
    m_onResend(this, [this](const AuthResult& r) {
        m_running = false;
        // After a service error m_left is still 0, so the button comes back enabled for another
        // try.
        if (r.apiError) {
            m_error->setMessage(r.apiError->message());
        } else {
            // A fresh minute whatever the service says about its own wait.
            m_left = 60;
            m_timer.start();
        }
        refresh();
    });
}

} // namespace tovik
