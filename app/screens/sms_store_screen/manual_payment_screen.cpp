/*
 * Builds a dialog for paying by hand: the user picks a receiving account, enters the transaction
 * details, attaches a picture and posts it all through the session. The account cards are plain
 * frames whose clicks arrive in eventFilter(), which turns a card's place in m_cards into the
 * index of its account. choose(), setProof() and send() change the chosen index, the picture or
 * the sending flag and then call redraw() to show the new state. The dialog accepts itself only
 * when the request succeeds, with the service's answer kept in m_answer.
 */
#include "screens/sms_store_screen/manual_payment_screen.h"

#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "root/theme.h"
#include "screens/icons/material_icon.h"
#include "screens/sms_composer/layout_side.h"
#include "screens/ui/dialog_parts.h"
#include "screens/ui/error_text.h"
#include "screens/ui/text.h"
#include "screens/ui/toast_bar.h"
#include "screens/ui/tr_button.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovik {

namespace {

// Makes a wrapping label that sits at the layout's start side. Values read from an account are
// passed in through isolate(), so their direction does not disturb the text around them.
Text* line(const QString& english, QWidget* parent, const QString& css = {})
{
    auto* t = new Text(english, parent);
    t->setWordWrap(true);
    if (!css.isEmpty())
        t->setStyleSheet(css);
    alignToLayoutStart(t);
    return t;
}

// Puts the label straight above its input. The object name matters, because field() finds the
// input by it.
QLineEdit* edit(QVBoxLayout* layout, QWidget* parent, const QString& label, const char* name)
{
    layout->addWidget(line(label, parent, QStringLiteral("font-weight: 600;")));
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(200);
    layout->addWidget(e);
    return e;
}

} // namespace

// Expects at least one account, because send() reads the entry at m_chosen.
ManualPaymentScreen::ManualPaymentScreen(Session& session, QJsonArray accounts, const QString& note, QJsonObject body,
                                         const QString& title, const QString& priceText, QWidget* parent)
    : QDialog(parent), m_session(session), m_accounts(std::move(accounts)), m_body(std::move(body))
{
    QVBoxLayout* outer = setUpDialog(this, QStringLiteral("manualPayment"), QStringLiteral("Pay manually"));
    // Has to follow setUpDialog(), since the title label is looked up by name.
    alignToLayoutStart(findChild<Text*>(QStringLiteral("dialogTitle")));
    setMaximumWidth(560);
    setMinimumWidth(480);
    const ThemeColors& t = currentTheme();

    auto* scroll = new QScrollArea(this);
    // Lets the content follow the width of the scroll area, so the wrapped lines break to fit it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("manualContent"));
    // The selector names this one widget, so the background is not passed on to the cards and
    // inputs inside it.
    content->setStyleSheet(QStringLiteral("QWidget#manualContent { background: %1; }").arg(t.card.name()));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 8, 0);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto* head = new QFrame(content);
    head->setProperty("card", true);
    auto* headRow = new QHBoxLayout(head);
    auto* headText = new QVBoxLayout;
    headText->addWidget(line(title, head, QStringLiteral("font-weight: 700; font-size: 13pt;")));
    headText->addWidget(line(priceText, head));
    headRow->addLayout(headText, 1);
    auto* icon = new QLabel(head);
    icon->setPixmap(materialPixmap(QStringLiteral("payments"), t.primary, 32, devicePixelRatioF()));
    headRow->addWidget(icon);
    layout->addWidget(head);

    layout->addWidget(line(QStringLiteral("1. Send the amount to one of these accounts"), content,
                           QStringLiteral("font-weight: 700;")));
    // Cards are appended in the order of the accounts, and the index is the only link between
    // them: a click on "account1" selects m_accounts[1].
    for (int i = 0; i < m_accounts.size(); ++i) {
        const QJsonObject a = m_accounts[i].toObject();
        auto* card = new QFrame(content);
        card->setObjectName(QStringLiteral("account%1").arg(i));
        card->setCursor(Qt::PointingHandCursor);
        // A QFrame has no clicked signal, so the dialog watches the card's mouse events itself.
        card->installEventFilter(this);
        auto* row = new QHBoxLayout(card);
        // Stays without a picture until redraw() finds it by its name inside the card and draws
        // the checked or unchecked mark.
        auto* mark = new QLabel(card);
        mark->setObjectName(QStringLiteral("radioMark"));
        row->addWidget(mark, 0, Qt::AlignTop);
        auto* col = new QVBoxLayout;
        col->addWidget(
            line(isolate(a.value(QStringLiteral("title")).toString()), card, QStringLiteral("font-weight: 700;")));
        // The name, IBAN and instructions are optional: an absent or empty one adds no line to the
        // card.
        if (const QString n = a.value(QStringLiteral("account_name")).toString(); !n.isEmpty())
            col->addWidget(line(isolate(n), card));
        auto* numberRow = new QHBoxLayout;
        const QString number = a.value(QStringLiteral("account_number")).toString();
        auto* numberText = new QLabel(number, card);
        numberText->setTextInteractionFlags(Qt::TextSelectableByMouse);
        numberText->setStyleSheet(QStringLiteral("font-family: monospace; font-size: 12pt;"));
        numberRow->addWidget(numberText);
        auto* copy = new QToolButton(card);
        copy->setObjectName(QStringLiteral("copyNumber"));
        copy->setIcon(materialIcon(QStringLiteral("content_copy"), t.onSurfaceVariant, 18));
        copy->setToolTip(tovik::tr(QStringLiteral("Copy")));
        copy->setAutoRaise(true);
        // The number is captured by value, because the loop's variables are gone by the time the
        // button is clicked.
        connect(copy, &QToolButton::clicked, this, [this, number] {
            QApplication::clipboard()->setText(number);
            toast(this, QStringLiteral("Copied"));
        });
        numberRow->addWidget(copy);
        numberRow->addStretch();
        col->addLayout(numberRow);
        if (const QString iban = a.value(QStringLiteral("iban")).toString(); !iban.isEmpty())
            col->addWidget(line(QStringLiteral("IBAN ") + isolate(iban), card));
        if (const QString how = a.value(QStringLiteral("instructions")).toString(); !how.isEmpty())
            col->addWidget(line(isolate(how), card, QStringLiteral("font-size: 9pt;")));
        row->addLayout(col, 1);
        layout->addWidget(card);
        m_cards << card;
    }

    layout->addWidget(
        line(QStringLiteral("2. Tell us about your payment"), content, QStringLiteral("font-weight: 700;")));
    // The star marks what send() insists on, here the transaction ID and below the screenshot. The
    // other three inputs are sent even when blank.
    m_txn = edit(layout, content, QStringLiteral("Transaction ID (from your receipt) *"), "txnId");
    m_payer = edit(layout, content, QStringLiteral("Sender name"), "payerName");
    m_payerAccount = edit(layout, content, QStringLiteral("Sender account / mobile number"), "payerAccount");
    m_note = edit(layout, content, QStringLiteral("Note (optional)"), "note");

    layout->addWidget(
        line(QStringLiteral("3. Add a screenshot of the payment *"), content, QStringLiteral("font-weight: 700;")));
    m_choose = new TrButton(QStringLiteral("Choose screenshot"), TrButton::Kind::Outlined, content);
    m_choose->setObjectName(QStringLiteral("chooseScreenshot"));
    m_choose->setIcon(materialIcon(QStringLiteral("image"), t.primary, 20));
    connect(m_choose, &QPushButton::clicked, this, &ManualPaymentScreen::chooseScreenshot);
    layout->addWidget(m_choose, 0, Qt::AlignLeading);
    // Groups the picture, its name and "Remove", so that redraw() can swap the whole box with the
    // "Choose screenshot" button.
    m_proofBox = new QWidget(content);
    auto* proofCol = new QVBoxLayout(m_proofBox);
    proofCol->setContentsMargins(0, 0, 0, 0);
    m_picture = new QLabel(m_proofBox);
    m_picture->setObjectName(QStringLiteral("proofPicture"));
    proofCol->addWidget(m_picture, 0, Qt::AlignLeading);
    auto* nameRow = new QHBoxLayout;
    auto* check = new QLabel(m_proofBox);
    check->setPixmap(materialPixmap(QStringLiteral("check_circle"), QColor(0x16A34A), 20, devicePixelRatioF()));
    nameRow->addWidget(check);
    // Starts empty; setProof() fills in the name of the chosen picture.
    m_proofName = line(QString(), m_proofBox);
    nameRow->addWidget(m_proofName, 1);
    m_remove = new TrButton(QStringLiteral("Remove"), TrButton::Kind::TextOnly, m_proofBox);
    m_remove->setObjectName(QStringLiteral("removeProof"));
    connect(m_remove, &QPushButton::clicked, this, [this] { setProof(std::nullopt); });
    nameRow->addWidget(m_remove);
    proofCol->addLayout(nameRow);
    layout->addWidget(m_proofBox);

    if (!note.isEmpty())
        layout->addWidget(line(isolate(note), content, QStringLiteral("font-size: 9pt;")));
    m_error = new ErrorText(QStringLiteral("manualError"), content);
    alignToLayoutStart(m_error);
    layout->addWidget(m_error);
    layout->addStretch();

    m_send = new TrButton(QStringLiteral("I have paid - send for approval"), TrButton::Kind::Filled, this);
    m_send->setObjectName(QStringLiteral("sendRequest"));
    m_send->setIcon(materialIcon(QStringLiteral("send"), Qt::white, 20));
    // Keeps Return in one of the inputs from sending the form.
    m_send->setAutoDefault(false);
    connect(m_send, &QPushButton::clicked, this, &ManualPaymentScreen::send);
    // Added to the outer layout and not to the scrolled content, so the button stays in sight
    // wherever the form is scrolled.
    outer->addWidget(m_send);
    resize(540, 680);
    // Draws the first radio marks and hides the still empty picture box; the cards, the buttons
    // and the box must exist by now.
    redraw();
}

QLineEdit* ManualPaymentScreen::field(const char* name) const { return findChild<QLineEdit*>(QLatin1String(name)); }

// isVisible() is also false while the dialog itself is not shown, so a message set before that
// reads as empty here.
QString ManualPaymentScreen::error() const { return m_error->isVisible() ? m_error->source() : QString(); }

bool ManualPaymentScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        // The cast pointer is only compared, never followed, so an object that is not a card is
        // harmless: indexOf() gives -1 and nothing is chosen.
        const int i = int(m_cards.indexOf(static_cast<QWidget*>(watched)));
        if (i >= 0)
            choose(i);
    }
    // The release is passed on and not consumed, so the card still gets its own event.
    return QDialog::eventFilter(watched, event);
}

void ManualPaymentScreen::choose(int index)
{
    // An index outside the cards leaves the present choice as it is, which keeps m_chosen usable
    // for send().
    if (index < 0 || index >= m_cards.size())
        return;
    m_chosen = index;
    redraw();
}

void ManualPaymentScreen::chooseScreenshot()
{
    // Three results are told apart: a failure shows a message, a picture replaces the held one and
    // clears the message, and neither of the two changes nothing.
    pickProofImage(this, this, [this](const std::optional<ProofPicture>& picture, bool failed) {
        if (failed) {
            // The picture held before, if any, stays.
            m_error->setMessage(
                QStringLiteral("That file could not be used as a picture. Choose a screenshot or photo (JPG or PNG)."));
            return;
        }
        if (picture) {
            m_error->setMessage({});
            setProof(picture);
        }
    });
}

void ManualPaymentScreen::setProof(const std::optional<ProofPicture>& proof)
{
    // With no proof the old pixmap and name stay in their labels, but redraw() hides the box that
    // holds them.
    m_proof = proof;
    if (m_proof) {
        QPixmap p;
        p.loadFromData(m_proof->jpeg, "JPEG");
        // Only shrinks, keeping the proportions: a picture 1040 pixels high becomes 260 high and a
        // quarter as wide, while one 200 high is shown as it is.
        m_picture->setPixmap(p.height() > 260 ? p.scaledToHeight(260, Qt::SmoothTransformation) : p);
        m_proofName->setSource(isolate(m_proof->name));
    }
    redraw();
}

void ManualPaymentScreen::redraw()
{
    const ThemeColors& t = currentTheme();
    for (int i = 0; i < m_cards.size(); ++i) {
        const bool on = i == m_chosen;
        // QLabel is a QFrame too, so a rule without the object name would also draw the border
        // around the labels inside the card.
        m_cards[i]->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: %3px solid %4; border-radius: "
                                                 "12px; }")
                                      .arg(m_cards[i]->objectName(), t.card.name())
                                      .arg(on ? 2 : 1)
                                      .arg(on ? t.primary.name() : t.cardOutline.name()));
        m_cards[i]
            ->findChild<QLabel*>(QStringLiteral("radioMark"))
            ->setPixmap(
                materialPixmap(on ? QStringLiteral("radio_button_checked") : QStringLiteral("radio_button_unchecked"),
                               on ? t.primary : t.onSurfaceVariant, 22, devicePixelRatioF()));
    }
    // While a picture is held this button is hidden, so the user removes that picture before
    // choosing another.
    m_choose->setVisible(!m_proof);
    m_choose->setEnabled(!m_sending);
    m_proofBox->setVisible(bool(m_proof));
    m_remove->setEnabled(!m_sending);
    m_send->setBusy(m_sending);
}

void ManualPaymentScreen::send()
{
    // A second press before the answer arrives would post the same payment again.
    if (m_sending)
        return;
    // Spaces at the ends do not count: " 123 " has three characters and is refused, "1234" passes.
    if (m_txn->text().trimmed().size() < 4) {
        m_error->setMessage(QStringLiteral("Enter the transaction ID from your payment receipt."));
        return;
    }
    if (!m_proof) {
        m_error->setMessage(QStringLiteral("Add a screenshot of your payment receipt."));
        return;
    }
    m_sending = true;
    m_error->setMessage({});
    redraw();
    // The fields go into a copy, so m_body stays as the caller gave it for a further try. insert()
    // replaces a key that is already there.
    QJsonObject body = m_body;
    body.insert(QStringLiteral("method"), QStringLiteral("manual"));
    // The same index that highlights a card picks its account, so the id sent belongs to the card
    // the user sees as chosen.
    body.insert(QStringLiteral("account_id"), m_accounts[m_chosen].toObject().value(QStringLiteral("id")));
    body.insert(QStringLiteral("txn_id"), m_txn->text().trimmed());
    body.insert(QStringLiteral("payer_name"), m_payer->text().trimmed());
    body.insert(QStringLiteral("payer_account"), m_payerAccount->text().trimmed());
    body.insert(QStringLiteral("note"), m_note->text().trimmed());
    // JSON has no binary type, so the JPEG bytes travel as Base64 text, which is about a third
    // longer: 300 KB become some 400 KB.
    body.insert(QStringLiteral("proof"), QString::fromLatin1(m_proof->jpeg.toBase64()));
    m_session.request(QStringLiteral("POST"), QStringLiteral("payments/create"), ApiArgs{body, {}}, this,
                      [this](const ApiResult& r) {
                          // Cleared before redraw(), so the buttons work again after a failure.
                          // The inputs and the picture are left alone, and the user can send again
                          // without filling in the form anew.
                          m_sending = false;
                          redraw();
                          if (r.ok()) {
                              // Stored before accept(), so the answer is in place when the dialog
                              // finishes.
                              m_answer = r.data();
                              accept();
                              return;
                          }
                          m_error->setMessage(r.error().isNetwork() ? QStringLiteral("Internet is needed to pay")
                                                                    : r.error().message());
                      });
}

} // namespace tovik
