#include "screens/sms_store_screen/wait_for_payment.h"

#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "screens/sms_composer/layout_side.h"
#include "screens/sms_store_screen/browser.h"
#include "screens/ui/dialog_parts.h"
#include "screens/ui/error_text.h"
#include "screens/ui/spinner.h"
#include "screens/ui/text.h"
#include "screens/ui/tr_button.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tovik {

WaitForPayment::WaitForPayment(Session& session, QString reference, QUrl checkout, QWidget* parent)
    : QDialog(parent), m_session(session), m_reference(std::move(reference)), m_checkout(std::move(checkout))
{
    QVBoxLayout* layout = setUpDialog(this, QStringLiteral("waitForPayment"), QStringLiteral("Complete the payment"));
    alignToLayoutStart(findChild<Text*>(QStringLiteral("dialogTitle")));
    setMinimumWidth(460);
    auto* row = new QHBoxLayout;
    auto* ring = new Spinner(this);
    ring->setFixedSize(24, 24);
    row->addWidget(ring);
    auto* waiting = new Text(QStringLiteral("Waiting for PayFast to confirm..."), this);
    waiting->setStyleSheet(QStringLiteral("font-weight: 700;"));
    alignToLayoutStart(waiting);
    row->addWidget(waiting, 1);
    layout->addLayout(row);
    auto* how = new Text(QStringLiteral("Finish paying in the browser window that opened, then come back here. This "
                                        "screen closes by itself when the payment is confirmed."),
                         this);
    how->setWordWrap(true);
    alignToLayoutStart(how);
    layout->addWidget(how);
    m_noteLine = new ErrorText(QStringLiteral("payfastNote"), this);
    alignToLayoutStart(m_noteLine);
    layout->addWidget(m_noteLine);

    auto* buttons = new QHBoxLayout;
    auto* again = new TrButton(QStringLiteral("Open payment page again"), TrButton::Kind::TextOnly, this);
    again->setObjectName(QStringLiteral("openAgain"));
    auto* paid = new TrButton(QStringLiteral("I have paid"), TrButton::Kind::Outlined, this);
    paid->setObjectName(QStringLiteral("checkNow"));
    auto* close = new TrButton(QStringLiteral("Close"), TrButton::Kind::TextOnly, this);
    close->setObjectName(QStringLiteral("closeButton"));
    for (TrButton* b : {again, paid, close}) {
        // Keeps Enter from pressing one of these buttons by default, which could close the dialog
        // in the middle of a payment.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    // Index 1 puts the stretch after the first button, leaving "Open payment page again" on one
    // side and the other two together on the opposite side.
    buttons->insertStretch(1);
    layout->addLayout(buttons);
    connect(again, &QPushButton::clicked, this, [this] { openInBrowser(m_checkout); });
    connect(paid, &QPushButton::clicked, this, &WaitForPayment::check);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    m_timer.setInterval(kCheckMs);
    connect(&m_timer, &QTimer::timeout, this, &WaitForPayment::check);
    // finished is emitted for accept and reject alike, so polling ends however the dialog is
    // closed. The first automatic check comes one full interval after the start.
    connect(this, &QDialog::finished, &m_timer, &QTimer::stop);
    m_timer.start();
}

void WaitForPayment::check()
{
    if (m_checking)
        return; // a slow answer and the next tick never overlap
    m_checking = true;
    m_session.request(
        QStringLiteral("GET"), QStringLiteral("payments/status"),
        ApiArgs{std::nullopt, {{QStringLiteral("reference"), m_reference}}}, this, [this](const ApiResult& r) {
            // Cleared before any of the returns below. If a failed request left it set, each later
            // check would stop at the guard above and the payment would not be noticed.
            m_checking = false;
            if (!r.ok())
                return; // the next tick tries again
            if (r.data().value(QStringLiteral("status")).toString() == QLatin1String("paid")) {
                m_timer.stop();
                accept();
                return;
            }
            const QString note = r.data().value(QStringLiteral("note")).toString();
            // The line is updated only when the note differs from the last one, so repeated polls
            // with the same text leave it alone. A note that becomes empty clears the line.
            if (note != m_note) {
                m_note = note;
                m_noteLine->setMessage(note.isEmpty() ? QString() : QStringLiteral("PayFast says: ") + isolate(note));
            }
        });
}

} // namespace tovik
