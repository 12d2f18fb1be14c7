/*
 * Lets the user edit one SMS and sends it through the session, recomputing the cost on each edit
 * and session change. redraw() derives what is shown from the text, the balance, the sending and
 * no-credits flags and the last error, so the other methods change those and then call it. A
 * request key goes with each send; it survives a network failure, so that the same text sent again
 * carries the same key.
 */
#include "screens/sms_composer/sms_composer_dialog.h"

#include "core/db/db_util.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "core/sms_text/sms_text.h"
#include "root/theme.h"
#include "screens/icons/material_icon.h"
#include "screens/sms_composer/layout_side.h"
#include "screens/sms_store_screen/sms_store_screen.h"
#include "screens/ui/dialog_parts.h"
#include "screens/ui/error_text.h"
#include "screens/ui/text.h"
#include "screens/ui/tr_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QVBoxLayout>

namespace tovik {

namespace {

// The error code that send() turns into the credits warning instead of an error message.
const QString kNoCredits = QStringLiteral("no_sms_credits");

} // namespace

SmsComposer::SmsComposer(Session& session, const QString& kind, const QString& phone, const QString& text,
                         const QString& title, QWidget* parent)
    : QDialog(parent), m_session(session), m_kind(kind), m_phone(phone.trimmed()), m_requestKey(newId())
{
    m_buy = [this] { showSmsStore(m_session, this); };
    QVBoxLayout* layout = setUpDialog(this, QStringLiteral("smsComposer"), title);
    setMinimumWidth(480);
    // The title label is found by its object name, so setUpDialog() has to run before this.
    alignToLayoutStart(findChild<Text*>(QStringLiteral("dialogTitle")));

    auto* to = new Text(QStringLiteral("To: ") + isolate(m_phone), this);
    to->setObjectName(QStringLiteral("smsTo"));
    to->setStyleSheet(QStringLiteral("font-weight: 700;"));
    alignToLayoutStart(to);
    layout->addWidget(to);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("smsText"));
    m_text->setPlainText(text);
    const int line = m_text->fontMetrics().lineSpacing();
    // What the frame and the document margin take on both sides, plus 4 spare pixels. With it the
    // box is at least four and at most eight text lines high.
    const int frame = 2 * (m_text->frameWidth() + int(m_text->document()->documentMargin())) + 4;
    m_text->setMinimumHeight(4 * line + frame);
    m_text->setMaximumHeight(8 * line + frame);
    layout->addWidget(m_text);
    // textChanged is not connected yet, so an overlong prefilled text has to be cut here.
    limitLength();

    auto* counterRow = new QHBoxLayout;
    counterRow->setSpacing(6);
    m_icon = new QLabel(this);
    counterRow->addWidget(m_icon);
    m_counter = new Text(QString(), this);
    m_counter->setObjectName(QStringLiteral("smsCounter"));
    alignToLayoutStart(m_counter);
    counterRow->addWidget(m_counter, 1);
    layout->addLayout(counterRow);

    m_warning = new ErrorText(QStringLiteral("smsNoCredits"), this);
    layout->addWidget(m_warning);
    m_error = new ErrorText(QStringLiteral("smsError"), this);
    alignToLayoutStart(m_warning);
    alignToLayoutStart(m_error);
    layout->addWidget(m_error);

    QHBoxLayout* buttons = nullptr;
    m_send = addDialogButtons(this, layout, QStringLiteral("Send"), QStringLiteral("sendButton"), &buttons);
    m_send->setIcon(materialIcon(QStringLiteral("send"), Qt::white, 20));
    m_cancel = findChild<TrButton*>(QStringLiteral("cancelButton"));
    m_buyButton = new TrButton(QStringLiteral("Buy SMS"), TrButton::Kind::Outlined, this);
    m_buyButton->setObjectName(QStringLiteral("buyButton"));
    // Keeps Return from pressing this button as the dialog's default.
    m_buyButton->setAutoDefault(false);
    m_buyButton->setIcon(materialIcon(QStringLiteral("shopping_cart"), currentTheme().primary, 20));
    // count() - 2 puts the button before the last two items already in the row.
    buttons->insertWidget(buttons->count() - 2, m_buyButton);

    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        limitLength();
        // Another text is another request; the key of the last one is kept only for asking again.
        if (!m_sending)
            m_requestKey = newId();
        redraw();
    });
    connect(m_send, &QPushButton::clicked, this, &SmsComposer::send);
    // Return writes a new line in the message; Ctrl+Return sends it.
    auto* sendKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    connect(sendKey, &QShortcut::activated, this, &SmsComposer::send);
    connect(m_buyButton, &QPushButton::clicked, this, [this] {
        if (m_buy)
            m_buy();
        // The credits screen showed the service's balance: from here the balance decides.
        m_noCredits = false;
        redraw();
    });
    connect(&m_session, &Session::changed, this, &SmsComposer::redraw);
    // Comes after all the widgets are made, because it uses every widget pointer and these hold no
    // value until the constructor sets them.
    redraw();
    // The balance shown must be the service's, not the one stored at the last sign-in.
    m_session.refreshAccountRecord(this);
}

QString SmsComposer::message() const { return m_text->toPlainText().trimmed(); }

int SmsComposer::parts() const { return smsParts(message()); }

void SmsComposer::limitLength()
{
    // Counts code points, not QString units: an emoji outside the basic plane takes two units but
    // counts as one here. Cutting by code points also cannot split such a pair.
    const QList<uint> points = m_text->toPlainText().toUcs4();
    if (points.size() <= maxLength)
        return;
    const QString cut = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), maxLength);
    // setPlainText() would otherwise emit textChanged and run the connected handler again from
    // inside itself.
    const QSignalBlocker block(m_text);
    m_text->setPlainText(cut);
    // Replacing the text puts the cursor at the start; this lets typing go on at the end.
    m_text->moveCursor(QTextCursor::End);
}

void SmsComposer::redraw()
{
    const qint64 balance = m_session.smsBalance();
    const QString text = message();
    // Counted on the trimmed text, so the number shown can be lower than the one limitLength()
    // checks, which includes outer spaces and line breaks.
    const int count = int(text.toUcs4().size());
    const int segments = smsParts(text);
    // One credit pays for one segment: a text of two segments is short with a balance of 1 and
    // fits with 2.
    const bool short_ = balance < segments;
    const ThemeColors& t = currentTheme();
    const QColor tone = short_ ? t.error : t.onSurfaceVariant;
    m_icon->setPixmap(materialPixmap(QStringLiteral("sms"), tone, 20, devicePixelRatioF()));
    m_counter->setSource(QStringLiteral("%1 characters = %2 SMS  \u2022  you have %3")
                             .arg(isolate(QString::number(count)), isolate(QString::number(segments)),
                                  isolate(QString::number(balance))));
    m_counter->setStyleSheet(QStringLiteral("color: %1;").arg(tone.name()));
    m_counter->setProperty("shortOfCredits", short_);

    // m_noCredits records a refusal by the service, which can come although the balance held here
    // looked sufficient. It brings up the warning and "Buy SMS", while "Send" depends on the
    // balance alone.
    const bool shortfall = short_ || m_noCredits;
    m_warning->setMessage(!shortfall     ? QString()
                          : balance <= 0 ? QStringLiteral("You have no SMS credits.")
                                         : QStringLiteral("Not enough SMS credits for this message."));
    m_error->setMessage(m_lastError);
    m_buyButton->setVisible(shortfall);
    m_cancel->setEnabled(!m_sending);
    m_send->setBusy(m_sending);
    m_send->setEnabled(!m_sending && !text.isEmpty() && !short_);
}

void SmsComposer::send()
{
    // The Ctrl+Return shortcut calls this directly, even while the button is disabled, so the
    // button's conditions are tested again.
    if (m_sending || message().isEmpty() || m_session.smsBalance() < parts())
        return;
    m_sending = true;
    m_lastError.clear();
    m_noCredits = false;
    redraw();
    m_session.sendSms(m_kind, m_phone, message(), m_requestKey, this, [this](const ApiResult& r, qint64 balance) {
        m_sending = false;
        if (r.ok()) {
            // Set before accept(), since the caller reads it as soon as exec() returns.
            m_sentBalance = balance;
            accept();
            return;
        }
        const ApiException& e = r.error();
        // After a network failure it is unknown whether the message went out, so the key stays and
        // another press repeats the same request.
        if (!e.isNetwork())
            m_requestKey = newId(); // answered for certain: a new press is a new request
        if (e.error() == kNoCredits) {
            m_noCredits = true;
            // The refusal and the balance held here disagree, so the account record is asked for
            // again.
            m_session.refreshAccountRecord(this);
        } else {
            m_lastError = e.isNetwork() ? QStringLiteral("Internet is needed to send an SMS.") : e.message();
        }
        redraw();
    });
}

void SmsComposer::reject()
{
    // Escape and the window's close button both end up here. Staying open while sending keeps the
    // dialog there to receive the answer.
    if (!m_sending)
        QDialog::reject();
}

} // namespace tovik
