/*
 * Asks for a PIN and accepts only when the session verifies it. The Enter key and the Unlock
 * button both lead to submit(), which also counts failures and enforces the wait. The time comes
 * from a clock function that can be passed in, with nowMs as the default.
 */
#include "screens/lock_screen/pin_dialog.h"

#include "core/db/db_util.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "root/theme.h"
#include "screens/ui/dialog_parts.h"
#include "screens/ui/error_text.h"
#include "screens/ui/text.h"
#include "screens/ui/tr_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tovik {

PinDialog::PinDialog(Session& session, std::optional<QString> id, Clock clock, QWidget* parent)
    : QDialog(parent), m_session(session), m_id(std::move(id)), m_clock(clock ? std::move(clock) : Clock(&nowMs))
{
    setMinimumWidth(340);
    QVBoxLayout* layout = setUpDialog(this, QStringLiteral("PinDialog"), QStringLiteral("Enter PIN"));
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("pinField"));
    makePinField(m_field);
    m_field->setAlignment(Qt::AlignCenter);
    // Keeps the digits running left to right when the interface is in Urdu.
    m_field->setLayoutDirection(Qt::LeftToRight);
    QFont f = m_field->font();
    f.setPointSize(24);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    m_field->setFont(f);
    m_field->setMinimumHeight(60);
    connect(m_field, &QLineEdit::returnPressed, this, &PinDialog::submit);
    layout->addWidget(m_field);
    m_error = new ErrorText(QStringLiteral("pinError"), this, Qt::AlignCenter);
    layout->addWidget(m_error);
    TrButton* unlock = addDialogButtons(this, layout, QStringLiteral("Unlock"), QStringLiteral("unlockButton"));
    connect(unlock, &QPushButton::clicked, this, &PinDialog::submit);
    m_field->setFocus();
    setWindowTitle(tovik::tr(QStringLiteral("Enter PIN")));
}

void PinDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        setWindowTitle(tovik::tr(QStringLiteral("Enter PIN")));
    QDialog::changeEvent(event);
}

void PinDialog::setError(const QString& english) { m_error->setMessage(english); }

void PinDialog::submit()
{
    // Read once, so the check and a new wait use the same moment.
    const qint64 now = m_clock();
    // Comes before the PIN is checked, so even a right one is refused during the wait, and such a
    // try is not counted.
    if (m_waitUntil && now < *m_waitUntil) {
        // The added second avoids showing 0: with 29500 ms left it says 30, with 1 ms left it says
        // 1.
        const qint64 seconds = (*m_waitUntil - now) / 1000 + 1;
        setError(QStringLiteral("Too many attempts. Wait %1s.").arg(seconds));
        return;
    }
    if (m_session.verifyPin(m_id, m_field->text())) {
        accept();
        return;
    }
    if (++m_failures >= kMaxFailures) {
        // Counting restarts with the wait, which gives five new tries once it is over.
        m_failures = 0;
        m_waitUntil = now + kWaitMs;
    }
    setError(QStringLiteral("Wrong PIN"));
    m_field->clear();
}

// Gives the message's source text, not its translation.
QString PinDialog::error() const { return m_error->source(); }

} // namespace tovik
