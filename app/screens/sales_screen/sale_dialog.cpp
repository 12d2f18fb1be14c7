/*
 * Shows one stored sale with its lines, totals and earlier returns, and starts the reprint, the
 * void and the return of items. The constructor loads everything once and build() lays it out from
 * those copies; the quantities already returned are read again when a return begins. A return runs
 * from _returnDialog() through the accepted signal to applyReturn(), which writes it. After a
 * successful void or return the dialog closes instead of refreshing, and the outcome appears on
 * the screen behind it. Store errors become a toast and leave the dialog as it was.
 */
#include "screens/sales_screen/sale_dialog.h"

#include "core/db/app_db.h"
#include "core/format/money_tolerance.h"
#include "core/format/number_format.h"
#include "core/i18n/language.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "print/receipt_print.h"
#include "root/theme.h"
#include "screens/home_screen/nav_to.h"
#include "screens/sales_screen/return_dialog.h"
#include "screens/sales_screen/sale_list_model.h"
#include "screens/ui/confirm_dialog.h"
#include "screens/ui/dialog_parts.h"
#include "screens/ui/text.h"
#include "screens/ui/toast_bar.h"
#include "screens/ui/tr_button.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tovik {
namespace {

const QColor kOrange(0xFFEA580C);
const QColor kRed(0xFFDC2626);
// Quantities this close to zero count as nothing left. Returns of 0.7 and 0.1 can add up to
// 0.7999999999999999, and a sold 0.8 would otherwise still look open.
constexpr double kQtySliver = 0.000000001;
constexpr int kExchangeMs = 8000;

QString str(const Row& r, const char* key) { return r.value(QString::fromLatin1(key)).toString(); }
double num(const Row& r, const char* key) { return num0(r.value(QString::fromLatin1(key))); }

// A text made only of values reads in the screen's direction, not in that of its first letter.
QString inReadingOrder(const QString& text) { return QGuiApplication::isRightToLeft() ? QChar(0x200F) + text : text; }

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    // HexArgb keeps the alpha of the outline colour; the plain name() would drop it and draw the
    // line opaque.
    line->setStyleSheet(QStringLiteral("background: %1;").arg(currentTheme().cardOutline.name(QColor::HexArgb)));
    return line;
}

// The label must stay the first item of the row: build() fetches it with itemAt(0) to remember the
// return lines. The layout has no parent until the caller adds it to another one.
QHBoxLayout* amountRow(QWidget* parent, const QString& label, const QString& value, const QString& style = {})
{
    auto* row = new QHBoxLayout;
    auto* l = new QLabel(label, parent);
    l->setWordWrap(true);
    auto* v = new QLabel(isolate(value), parent);
    if (!style.isEmpty()) {
        l->setStyleSheet(style);
        v->setStyleSheet(style);
    }
    row->addWidget(l, 1);
    row->addWidget(v, 0, Qt::AlignTop);
    return row;
}

} // namespace

// The session is held by reference and must outlive the dialog. The sale is the caller's row as
// given and is not read again from the store, so its totals and voided state are those of the
// moment the dialog was opened.
SaleDialog::SaleDialog(Session& session, const Row& sale, QWidget* screen)
    : QDialog(screen), m_session(session), m_screen(screen), m_sale(sale)
{
    AppDb* db = session.db();
    const QString id = str(sale, "id");
    try {
        if (!db)
            throw DbError(QStringLiteral("The store is closed"));
        // One sale's lines and returns: a few rows by an indexed key.
        m_items = db->saleItems(id);
        m_returns = db->saleReturns(id);
        // Whatever a pull or a restore brought: returns and voids of tills that did not see
        // each other show here, whichever till opens the sale.
        m_undone = db->saleUndone(id);
        // Reached only when all three reads succeeded. After a failure the dialog has no title,
        // lines or buttons, because build() is skipped, so it is not fit to be shown.
        m_ready = true;
    } catch (const DbError& e) {
        // The message goes to the screen, since this dialog is not visible yet.
        toast(screen, e.message());
        return;
    }
    build();
}

// Runs once, after the data is loaded. Which buttons exist depends on the sale's state and the
// user's rights, so m_return, m_void and m_voided are set only in the matching case, and code that
// uses them has to allow for null.
void SaleDialog::build()
{
    const bool voided = num(m_sale, "voided") > 0;
    QVBoxLayout* col = setUpDialog(this, QStringLiteral("saleDialog"),
                                   QStringLiteral("Invoice ") + isolate(str(m_sale, "invoice_no")));
    setFixedWidth(380);

    // Has no parent at first; the scroll area takes ownership in setWidget().
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("saleBody"));
    body->setStyleSheet(QStringLiteral("QWidget#saleBody { background: %1; }").arg(currentTheme().card.name()));
    auto* lines = new QVBoxLayout(body);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(8);
    if (m_undone.value(QStringLiteral("twice")).toBool())
        addUndoneBox(lines, body);
    for (const Row& item : m_items) {
        const double q = num(item, "qty"), price = num(item, "price");
        auto* row = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* name = new QLabel(inReadingOrder(isolate(str(item, "name"))), body);
        name->setWordWrap(true);
        name->setStyleSheet(QStringLiteral("font-weight: 600;"));
        texts->addWidget(name);
        auto* detail =
            new QLabel(inReadingOrder(isolate(qtyText(q)) + QStringLiteral(" x ") + isolate(money(price))), body);
        detail->setProperty("role", QStringLiteral("muted"));
        texts->addWidget(detail);
        row->addLayout(texts, 1);
        // Quantity times unit price, so 2.5 at 120 shows 300. The total further down is the one
        // stored with the sale, not a sum of these amounts.
        row->addWidget(new QLabel(isolate(money(q * price)), body), 0, Qt::AlignTop);
        lines->addLayout(row);
    }
    lines->addWidget(divider(body));
    lines->addLayout(amountRow(body, tovik::tr(QStringLiteral("Total")), money(num(m_sale, "total")),
                               QStringLiteral("font-weight: 700;")));
    lines->addLayout(amountRow(body,
                               tovik::tr(QStringLiteral("Paid (") + tovik::tr(str(m_sale, "payment_method")) + u')'),
                               money(num(m_sale, "paid"))));
    if (!m_returns.isEmpty()) {
        lines->addWidget(divider(body));
        const QString orange = QStringLiteral("color: %1;").arg(kOrange.name());
        for (const Row& r : m_returns) {
            QString label = tovik::tr(QStringLiteral("Returned ") + isolate(qtyText(num(r, "qty")))
                                      + QStringLiteral(" x ") + isolate(str(r, "name")));
            // Compares with the exact note that applyReturn() stores. The note is kept
            // untranslated, and changing it in one place only would lose the exchange mark.
            if (str(r, "note") == QLatin1String("Exchange"))
                label += u' ' + tovik::tr(QStringLiteral("(exchange)"));
            QHBoxLayout* row = amountRow(body, label, QStringLiteral("-") + money(num(r, "amount")), orange);
            // Remembered so that returnLines() can read the texts back.
            m_returnLabels << qobject_cast<QLabel*>(row->itemAt(0)->widget());
            lines->addLayout(row);
        }
    }
    lines->addStretch();
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);
    // Asked only after all lines are in, because the size hint grows with them. Content 200 high
    // gets its 200, content 900 high gets at least 360 and scrolls.
    scroll->setMinimumHeight(qMin(body->sizeHint().height(), 360));
    col->addWidget(scroll, 1);

    // Return and void need "void"; anyone who may see sales may reprint.
    const bool mayUndo = m_session.can(QStringLiteral("void"));
    // What may be done to the sale on one row, leaving the dialog on the next: four buttons
    // side by side do not fit its width in Urdu.
    auto* actions = new QHBoxLayout;
    actions->setSpacing(6);
    // Three cases: a valid sale with the right to void gets both buttons, a voided one gets the
    // label whatever the rights, and a valid sale without the right leaves the row empty.
    if (!voided && mayUndo) {
        m_return = new TrButton(QStringLiteral("Return items"), TrButton::Kind::Outlined, this);
        m_return->setObjectName(QStringLiteral("returnButton"));
        connect(m_return, &QPushButton::clicked, this, [this] { _returnDialog(); });
        actions->addWidget(m_return);
        m_void = new TrButton(QStringLiteral("Void sale"), TrButton::Kind::TextOnly, this);
        m_void->setObjectName(QStringLiteral("voidButton"));
        m_void->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(kRed.name()));
        connect(m_void, &QPushButton::clicked, this, [this] { askVoid(); });
        actions->addWidget(m_void);
    } else if (voided) {
        m_voided = new Text(QStringLiteral("VOIDED"), this);
        m_voided->setObjectName(QStringLiteral("voidedLabel"));
        m_voided->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(kRed.name()));
        actions->addWidget(m_voided);
    }
    actions->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addStretch();
    m_close = new TrButton(QStringLiteral("Close"), TrButton::Kind::TextOnly, this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_close);
    m_print = new TrButton(QStringLiteral("Print"), TrButton::Kind::Filled, this);
    m_print->setObjectName(QStringLiteral("printButton"));
    connect(m_print, &QPushButton::clicked, this, &SaleDialog::print);
    buttons->addWidget(m_print);
    // Keeps Enter from pressing a button by itself. The first two are null for a voided sale or a
    // user without the right.
    for (QPushButton* b : {m_return, m_void, m_close, m_print})
        if (b)
            b->setAutoDefault(false);
    // The stretch is always counted, so more than one item means there is something to show. An
    // empty row would still take up spacing, and as it has no parent yet it is deleted here.
    if (actions->count() > 1)
        col->addLayout(actions);
    else
        delete actions;
    col->addLayout(buttons);
}

void SaleDialog::addUndoneBox(QVBoxLayout* lines, QWidget* body)
{
    auto* box = new QFrame(body);
    box->setObjectName(QStringLiteral("undoneBox"));
    QColor fill = kOrange;
    // A faint tint, stronger on the dark theme. The alpha reaches the style sheet through HexArgb.
    fill.setAlpha(currentTheme().dark ? 60 : 28);
    box->setStyleSheet(QStringLiteral("QFrame#undoneBox { background: %1; border: 1px solid %2; border-radius: 10px; }")
                           .arg(fill.name(QColor::HexArgb), kOrange.name()));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(4);
    const QStringList texts = undoneText(m_undone, m_session.currency());
    // The first text is styled as the heading, so undoneText() has to keep it in front.
    for (qsizetype i = 0; i < texts.size(); ++i) {
        auto* l = new QLabel(texts.at(i), box);
        l->setWordWrap(true);
        l->setStyleSheet(i == 0 ? QStringLiteral("font-weight: 700; color: %1; background: transparent;")
                                      .arg((currentTheme().dark ? kOrange.lighter(140) : kOrange.darker(110)).name())
                                : QStringLiteral("background: transparent;"));
        col->addWidget(l);
        m_undoneLabels << l;
    }
    lines->addWidget(box);
}

// Works from its arguments alone. The heading and the totals of goods and money are in every
// answer, while the last two lines appear only for a positive amount. A sale of 3 items that came
// back twice reads as 6 of 3 sold.
QStringList SaleDialog::undoneText(const Row& undone, const QString& currency)
{
    const auto amount = [&](const char* key) { return isolate(currency + u' ' + money(num(undone, key))); };
    const auto qty = [&](const char* key) { return isolate(qtyText(num(undone, key))); };
    QStringList out{SaleListModel::undoneTwiceText()};
    out << tovik::tr(QStringLiteral("Items back in all: ") + qty("items_back") + QStringLiteral(" of ")
                     + qty("items_sold") + QStringLiteral(" sold"));
    out << tovik::tr(QStringLiteral("Paid out in all: ") + amount("paid_out") + QStringLiteral(" of ") + amount("paid")
                     + QStringLiteral(" paid"));
    if (isPositiveAmount(num(undone, "returned")))
        out << tovik::tr(QStringLiteral("Returns worth ") + amount("returned") + QStringLiteral(" on a sale of ")
                         + amount("total"));
    if (isPositiveAmount(num(undone, "credit_back")))
        out << tovik::tr(QStringLiteral("Taken off the customer's balance in all: ") + amount("credit_back"));
    return out;
}

// Reads the labels back, so the answer is the text shown, in the order shown; it is empty when the
// sale has no such box.
QStringList SaleDialog::undoneLines() const
{
    QStringList out;
    for (const QLabel* l : m_undoneLabels)
        out << l->text();
    return out;
}

QStringList SaleDialog::returnLines() const
{
    QStringList out;
    for (const QLabel* l : m_returnLabels)
        out << l->text();
    return out;
}

// States what the void still pays out: the amount paid less the cash of earlier returns. With 500
// paid and 120 given back it says 380; with 600 given back it says 0. The wording depends on
// whether there are returns at all, even if none of them paid cash.
QString SaleDialog::voidMessage(const Row& sale, const Rows& returns)
{
    double cashBack = 0;
    // Only the cash part counts. What a return took off the customer's balance never left the cash
    // book.
    for (const Row& r : returns)
        cashBack += num(r, "cash");
    // Translated as a whole with the amount put in afterwards: a pattern rule for the words it
    // starts with would otherwise take the sentence apart.
    const QString text = returns.isEmpty()
                             ? QStringLiteral("Stock is returned, %1 is refunded from the cash book, and the sale is "
                                              "removed from reports and customer credit. This cannot be undone.")
                             : QStringLiteral("Stock is returned, %1 is refunded from the cash book (the rest was "
                                              "already paid back in returns), and the sale is removed from reports and "
                                              "customer credit. This cannot be undone.");
    // Returns on two tills may have paid out more than was taken: the void pays back nothing
    // then, never a negative amount.
    return tovik::tr(text).arg(isolate(money(std::max(0.0, num(sale, "paid") - cashBack))));
}

// True means the sale is voided, whether by this call or by another till before it. False means
// that the right is missing, the question was declined or the store failed, and the dialog stays
// open in each case.
bool SaleDialog::askVoid()
{
    // Checked here as well as in build(), so the rule holds however this is called.
    if (!m_session.can(QStringLiteral("void")))
        return false;
    if (!confirm(this, QStringLiteral("Void this sale?"), voidMessage(m_sale, m_returns), QStringLiteral("Void sale")))
        return false;
    AppDb* db = m_session.db();
    bool now = false;
    try {
        if (!db)
            throw DbError(QStringLiteral("The store is closed"));
        now = db->voidSale(str(m_sale, "id"));
    } catch (const DbError& e) {
        // Nothing was written: the sale stays as it was and so does this dialog.
        toast(m_screen ? m_screen.data() : this, e.message());
        return false;
    }
    // Copied before close() so that the code after it uses locals only and does not rely on this
    // dialog. The QPointer turns null if the screen itself goes away.
    QPointer<QWidget> screen = m_screen;
    close();
    if (screen)
        // Another till may have voided it first; the sale is voided either way.
        toast(screen, now ? QStringLiteral("Sale voided") : QStringLiteral("This sale was already voided"));
    return true;
}

// Answers null when the store fails or nothing is left to return. Otherwise the dialog is already
// open, and the pointer is good only until it closes, because it deletes itself.
ReturnDialog* SaleDialog::_returnDialog()
{
    AppDb* db = m_session.db();
    QMap<QString, double> returned;
    try {
        if (!db)
            throw DbError(QStringLiteral("The store is closed"));
        // Read now and not summed from m_returns, so returns stored since this dialog was opened
        // count too.
        returned = db->returnedQty(str(m_sale, "id"));
    } catch (const DbError& e) {
        toast(m_screen ? m_screen.data() : this, e.message());
        return nullptr;
    }
    Rows open;
    // Keeps the lines with something left: 5 sold and 2 returned stays, 5 and 5 drops out.
    // ReturnDialog expects just these lines.
    for (const Row& item : m_items)
        if (ReturnDialog::left(item, returned) > kQtySliver)
            open << item;
    if (open.isEmpty()) {
        toast(m_screen ? m_screen.data() : this, QStringLiteral("Everything on this invoice was already returned"));
        return nullptr;
    }
    auto* dialog = new ReturnDialog(m_session, m_sale, open, returned, this);
    // Qt puts the deletion off to the event loop, so the accepted handler can still read the
    // fields of the closed dialog.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] { applyReturn(dialog); });
    // open() returns at once, unlike exec(), so the result arrives through the signal connected
    // above.
    dialog->open();
    return dialog;
}

// Names the worth first and then how it was settled, leaving out parts that are zero. A worth of
// 500 with 300 in cash and 200 of credit gives, currency aside, "Refunded 500: 300 paid back from
// the cash book, 200 taken off the customer's balance". An exchange puts the parts in brackets and
// adds the hint to sell the replacement.
QString SaleDialog::returnMessage(const QString& currency, const Row& totals, bool exchange)
{
    const auto amountText = [&](const char* key) { return isolate(currency + u' ' + money(num(totals, key))); };
    QStringList parts;
    if (isPositiveAmount(num(totals, "cash")))
        parts << tovik::tr(amountText("cash") + QStringLiteral(" paid back from the cash book"));
    if (isPositiveAmount(num(totals, "credit_adj")))
        parts << tovik::tr(amountText("credit_adj") + QStringLiteral(" taken off the customer's balance"));
    const QString joined = parts.join(QStringLiteral(", "));
    if (!exchange) {
        QString m = tovik::tr(QStringLiteral("Refunded ") + amountText("amount"));
        if (!parts.isEmpty())
            m += QStringLiteral(": ") + joined;
        return m;
    }
    QString m = tovik::tr(QStringLiteral("Returned ") + amountText("amount"));
    if (!parts.isEmpty())
        m += QStringLiteral(" (") + joined + u')';
    // Urdu ends a sentence with its own full stop.
    return m + (isUrdu() ? QStringLiteral("۔ ") : QStringLiteral(". "))
           + tovik::tr(QStringLiteral("Now sell the replacement items on the Sell screen as a normal sale."));
}

// Runs while the return dialog is closing, so its choice, quantities and restock box must be read
// here and not later. The store gets only ids and quantities; the amounts in the message come back
// from it.
void SaleDialog::applyReturn(ReturnDialog* dialog)
{
    const bool exchange = dialog->choice() == ReturnDialog::Choice::Exchange;
    AppDb* db = m_session.db();
    std::optional<Row> totals;
    try {
        if (!db)
            throw DbError(QStringLiteral("The store is closed"));
        totals = db->returnItems(str(m_sale, "id"), dialog->picked(), exchange ? QStringLiteral("Exchange") : QString(),
                                 dialog->restock());
    } catch (const DbError& e) {
        // The store refused (voided meanwhile, or more than was sold): nothing was written,
        // this dialog stays open and says why.
        toast(m_screen ? m_screen.data() : this, e.message());
        return;
    }
    // No totals means there is nothing to report, so this dialog stays open without a message.
    if (!totals)
        return;
    // Put together before close(), while the session and the totals are at hand.
    const QString message = returnMessage(m_session.currency(), *totals, exchange);
    QPointer<QWidget> screen = m_screen;
    close();
    if (!screen)
        return;
    if (exchange)
        // The replacement goods are sold next: the message leads there.
        toast(screen, message, kExchangeMs, QStringLiteral("Sell"), [] { navTo(QStringLiteral("Sell")); });
    else
        toast(screen, message);
}

// Prints the sale and its lines as loaded; the returns are not passed on. A sale without a
// customer name passes no name at all instead of an empty one. An empty answer means that it
// worked, any other is the message to show.
void SaleDialog::print()
{
    const QString customer = str(m_sale, "customer_name");
    const QString error =
        printReceipt(m_session, m_sale, m_items, customer.isEmpty() ? std::nullopt : std::optional<QString>(customer));
    if (!error.isEmpty())
        toast(m_screen ? m_screen.data() : this, error);
}

} // namespace tovik
