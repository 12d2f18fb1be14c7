#include "screens/lock_screen/pin_dialog.h"

#include "core/db/db_util.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "root/theme.h"
#include "screens/login_screen/tr_button.h"
#include "screens/ui/text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tovik {

PinDialog::PinDialog(Session& session, std::optional<QString> id, Clock clock, QWidget* parent)
    : QDialog(parent), m_session(session), m_id(std::move(id)), m_clock(clock ? std::move(clock) : Clock(&nowMs))
{
    setObjectName(QStringLiteral("PinDialog"));
    setModal(true);
    setMinimumWidth(340);
    const ThemeColors& t = currentTheme();
    setStyleSheet(QStringLiteral("QDialog#PinDialog { background: %1; }").arg(t.card.name()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto* title = new Text(QStringLiteral("Enter PIN"), this);
    title->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: 700;"));
    layout->addWidget(title);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("pinField"));
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setMaxLength(8);
    m_field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), m_field));
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setLayoutDirection(Qt::LeftToRight);
    m_field->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData);
    QFont f = m_field->font();
    f.setPointSize(24);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    m_field->setFont(f);
    m_field->setMinimumHeight(60);
    connect(m_field, &QLineEdit::returnPressed, this, &PinDialog::submit);
    layout->addWidget(m_field);
    m_error = new Text(QString(), this);
    m_error->setObjectName(QStringLiteral("pinError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(t.error.name()));
    m_error->hide();
    layout->addWidget(m_error);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new TrButton(QStringLiteral("Cancel"), TrButton::Kind::TextOnly, this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    m_unlock = new TrButton(QStringLiteral("Unlock"), TrButton::Kind::Filled, this);
    m_unlock->setObjectName(QStringLiteral("unlockButton"));
    m_unlock->setAutoDefault(false);
    connect(m_unlock, &QPushButton::clicked, this, &PinDialog::submit);
    buttons->addWidget(m_unlock);
    layout->addLayout(buttons);
    m_field->setFocus();
    setWindowTitle(tovik::tr(QStringLiteral("Enter PIN")));
}

void PinDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        setWindowTitle(tovik::tr(QStringLiteral("Enter PIN")));
    QDialog::changeEvent(event);
}

void PinDialog::setError(const QString& english)
{
    m_errorSource = english;
    m_error->setSource(english);
    m_error->setVisible(!english.isEmpty());
}

void PinDialog::submit()
{
    const qint64 now = m_clock();
    if (m_waitUntil && now < *m_waitUntil) {
        const qint64 seconds = (*m_waitUntil - now) / 1000 + 1;
        setError(QStringLiteral("Too many attempts. Wait %1s.").arg(seconds));
        return;
    }
    if (m_session.verifyPin(m_id, m_field->text())) {
        accept();
        return;
    }
    if (++m_failures >= kMaxFailures) {
        m_failures = 0;
        m_waitUntil = now + kWaitMs;
    }
    setError(QStringLiteral("Wrong PIN"));
    m_field->clear();
}

} // namespace tovik
