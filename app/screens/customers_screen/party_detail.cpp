/*
 * Shows one customer or supplier, with m_supplier choosing the texts, colours and database calls.
 * A background query reads the balance and the ledger, and show() copies its result into the
 * widgets and into m_balance and m_rows, which the SMS reminder uses later. The payment handlers
 * only write to the database; the figures on screen change when the view next delivers a result.
 * After a saved edit or a deletion the page closes.
 */
#include "screens/customers_screen/party_detail.h"

#include "core/db/app_db.h"
#include "core/format/date_format.h"
#include "core/format/money_tolerance.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "root/app_context.h"
#include "root/theme.h"
#include "screens/customers_screen/amount_dialog.h"
#include "screens/customers_screen/customer_form.h"
#include "screens/customers_screen/party_parts.h"
#include "screens/customers_screen/row_list.h"
#include "screens/customers_screen/statement_dialog.h"
#include "screens/icons/material_icon.h"
#include "screens/sms_composer/sms_composer.h"
#include "screens/supplier_order_screen/supplier_order_screen.h"
#include "screens/suppliers_screen/supplier_form.h"
#include "screens/ui/background_query.h"
#include "screens/ui/confirm_dialog.h"
#include "screens/ui/css_color.h"
#include "screens/ui/db_view.h"
#include "screens/ui/text.h"
#include "screens/ui/title_bar.h"
#include "screens/ui/tr_button.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovik {

namespace {

QString str(const Row& r, const char* key) { return r.value(QString::fromLatin1(key)).toString(); }

} // namespace

PartyDetail::PartyDetail(AppContext& ctx, bool supplier, const Row& row, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_session(ctx.session()), m_supplier(supplier), m_row(row)
{
    setObjectName(supplier ? QStringLiteral("SupplierDetail") : QStringLiteral("CustomerDetail"));
    // An opening figure from the row passed in. show() replaces it with each query result.
    m_balance = num0(row.value(QStringLiteral("balance")));
    const ThemeColors& t = currentTheme();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    auto* bar = new TitleBar(str(row, "name"), this);
    top->addWidget(bar, 1);
    auto* editButton = iconButton(QStringLiteral("edit"), QStringLiteral("Edit"), QStringLiteral("editButton"), this);
    connect(editButton, &QToolButton::clicked, this, &PartyDetail::edit);
    top->addWidget(editButton);
    auto* deleteButton =
        iconButton(QStringLiteral("delete"), QStringLiteral("Delete"), QStringLiteral("deleteButton"), this);
    connect(deleteButton, &QToolButton::clicked, this, &PartyDetail::remove);
    top->addWidget(deleteButton);
    top->addSpacing(12);
    outer->addLayout(top);

    const QString id = str(row, "id");
    const double opened = m_balance;
    // The lambda holds copies and not this, so a background run does not touch the page or its
    // members.
    DbView::Query query = [id, supplier, opened](AppDb& db) {
        const Rows parties = supplier ? db.suppliers() : db.customers();
        // Used when no party in the list has this id, so the page then keeps the balance it was
        // opened with.
        double balance = opened;
        for (const Row& p : parties)
            if (p.value(QStringLiteral("id")).toString() == id) {
                balance = num0(p.value(QStringLiteral("balance")));
                break;
            }
        const Rows ledger = supplier ? db.supplierLedger(id) : db.customerLedger(id);
        return QVariant(
            QVariantMap{{QStringLiteral("balance"), balance}, {QStringLiteral("ledger"), QVariant::fromValue(ledger)}});
    };
    m_view = new DbView(m_session, inBackground(query), {}, this);
    m_view->setObjectName(QStringLiteral("detailQuery"));
    connect(m_view, &DbView::updated, this, [this](const QVariant& v) { show(v.toMap()); });
    outer->addWidget(m_view, 1);

    m_body = new QWidget(m_view);
    // Hidden until show() has the first result, so the card is not seen with a blank title and
    // amount.
    m_body->hide();
    auto* col = new QVBoxLayout(m_body);
    col->setContentsMargins(18, 4, 18, 12);
    col->setSpacing(10);
    auto* card = new QFrame(m_body);
    card->setObjectName(QStringLiteral("balanceCard"));
    card->setProperty("card", true);
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(18, 14, 18, 14);
    auto* texts = new QVBoxLayout;
    m_balanceTitle = new Text(QString(), card);
    m_balanceTitle->setObjectName(QStringLiteral("balanceTitle"));
    m_balanceTitle->setStyleSheet(QStringLiteral("font-weight: 600;"));
    texts->addWidget(m_balanceTitle);
    // The two spaces separate phone and address. When one of them is missing, trimmed() below
    // removes the spaces left over at that end.
    const QString contact = str(row, "phone") + QStringLiteral("  ") + str(row, "address");
    auto* contactLine = new QLabel(contact.trimmed(), card);
    contactLine->setObjectName(QStringLiteral("contactLine"));
    contactLine->setProperty("role", QStringLiteral("muted"));
    texts->addWidget(contactLine, 0, Qt::AlignLeading);
    cardRow->addLayout(texts, 1);
    m_amount = new QLabel(card);
    m_amount->setObjectName(QStringLiteral("balanceAmount"));
    cardRow->addWidget(m_amount);
    col->addWidget(card);

    m_pay = new TrButton(supplier ? QStringLiteral("Pay supplier") : QStringLiteral("Receive payment"),
                         TrButton::Kind::Filled, m_body);
    m_pay->setObjectName(QStringLiteral("payButton"));
    m_pay->setMinimumHeight(46);
    // Both handlers have the same signature, so the kind of party can pick the slot once, here.
    connect(m_pay, &QPushButton::clicked, this, supplier ? &PartyDetail::_pay : &PartyDetail::_receive);
    col->addWidget(m_pay);
    auto* actions = new QHBoxLayout;
    if (supplier) {
        auto* orderButton =
            new TrButton(QStringLiteral("Order by SMS (low stock list)"), TrButton::Kind::Outlined, m_body);
        orderButton->setObjectName(QStringLiteral("orderButton"));
        orderButton->setMinimumHeight(44);
        orderButton->setIcon(materialIcon(QStringLiteral("sms"), t.primary));
        connect(orderButton, &QPushButton::clicked, this, &PartyDetail::order);
        col->addWidget(orderButton);
    } else {
        // Created only for customers. For a supplier m_remind stays null, which show() has to
        // check.
        m_remind = new TrButton(QStringLiteral("Send credit reminder (SMS)"), TrButton::Kind::Outlined, m_body);
        m_remind->setObjectName(QStringLiteral("remindButton"));
        m_remind->setMinimumHeight(44);
        m_remind->setIcon(materialIcon(QStringLiteral("sms"), t.primary));
        connect(m_remind, &QPushButton::clicked, this, &PartyDetail::_remind);
        actions->addWidget(m_remind, 1);
        auto* statementButton = new TrButton(QStringLiteral("Statement"), TrButton::Kind::Outlined, m_body);
        statementButton->setObjectName(QStringLiteral("statementButton"));
        statementButton->setMinimumHeight(44);
        statementButton->setIcon(materialIcon(QStringLiteral("description"), t.primary));
        connect(statementButton, &QPushButton::clicked, this, &PartyDetail::statement);
        actions->addWidget(statementButton, 1);
        col->addLayout(actions);
    }
    auto* line = new QFrame(m_body);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(t.cardOutline)));
    col->addWidget(line);

    m_ledgerStack = new QStackedWidget(m_body);
    m_ledger = new RowListModel(this);
    // A row counts as an increase when its plus amount is above zero, and as a payment otherwise.
    // A customer row with due 250 gets the receipt icon and "+" with 250 in red; one with due 0
    // and received 100 gets the payments icon and "-" with 100 in green. If both amounts are set,
    // only the plus side is shown. The supplier flag is captured by value because the delegate
    // calls this long after the constructor has returned.
    auto* delegate = new RowDelegate(
        [supplier](const Row& r) {
            const double plus = num0(r.value(supplier ? QStringLiteral("owed") : QStringLiteral("due")));
            const double minus = num0(r.value(supplier ? QStringLiteral("paid_out") : QStringLiteral("received")));
            RowLook look;
            look.icon = plus > 0 ? QStringLiteral("receipt_long") : QStringLiteral("payments");
            look.tint = plus > 0 ? (supplier ? kOweOrange : kOwedRed) : kSettledGreen;
            look.title = ledgerLabelText(r.value(QStringLiteral("label")).toString());
            // The ts value is in milliseconds since the epoch, and QDateTime turns it into local
            // time.
            look.subtitle = dateFmt(QStringLiteral("dd MMM HH:mm"))
                                .format(QDateTime::fromMSecsSinceEpoch(r.value(QStringLiteral("ts")).toLongLong()));
            look.trailing = isolate(plus > 0 ? u'+' + money(plus) : u'-' + money(minus));
            look.trailingColor = look.tint;
            return look;
        },
        this);
    auto* list = makeRowListView(m_ledger, delegate, m_ledgerStack);
    list->setObjectName(QStringLiteral("ledgerList"));
    // The order of adding matters: the list becomes index 0 and the empty text index 1, and show()
    // switches between them by number.
    m_ledgerStack->addWidget(list);
    auto* empty = new Text(supplier ? QStringLiteral("No credit purchases or payments yet")
                                    : QStringLiteral("No credit sales or payments yet"),
                           m_ledgerStack);
    empty->setObjectName(QStringLiteral("emptyLedger"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setProperty("role", QStringLiteral("muted"));
    m_ledgerStack->addWidget(empty);
    col->addWidget(m_ledgerStack, 1);
    m_view->layout()->addWidget(m_body);
}

// Runs for each result the view delivers, so everything here must be safe to repeat. It replaces
// the rows and texts and does not add to them.
void PartyDetail::show(const QVariantMap& value)
{
    m_balance = num0(value.value(QStringLiteral("balance")));
    m_rows = value.value(QStringLiteral("ledger")).value<Rows>();
    m_ledger->setRows(m_rows);
    m_ledgerStack->setCurrentIndex(m_rows.isEmpty() ? 1 : 0);
    const bool owing = m_supplier ? isPositiveAmount(m_balance) : m_balance > 0;
    m_balanceTitle->setSource(
        owing ? (m_supplier ? QStringLiteral("You owe this supplier") : QStringLiteral("Customer owes"))
              : QStringLiteral("Balance"));
    // A balance of -50, which is an advance, is not owing, so it appears under "Balance" in the
    // settled green.
    const QColor color = owing ? (m_supplier ? kOweOrange : kOwedRed) : kSettledGreen;
    m_amount->setText(isolate(m_session.currency() + u' ' + money(m_balance)));
    m_amount->setStyleSheet(QStringLiteral("font-size: 20pt; font-weight: 800; color: %1;").arg(color.name()));
    // The reminder is offered only while there is a positive amount to ask for, so it can
    // disappear once a payment has come in.
    if (m_remind)
        m_remind->setVisible(isPositiveAmount(m_balance));
    m_body->show();
}

void PartyDetail::_receive()
{
    auto* dialog = new AmountDialog(QStringLiteral("receiveDialog"), QStringLiteral("Receive payment"),
                                    QStringLiteral("Amount"), QStringLiteral("Receive"), false, this);
    // open() returns at once and nothing here keeps the pointer, so the dialog has to delete
    // itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QString id = str(m_row, "id");
    // Qt defers the deletion on close to the event loop, so the dialog can still be read in this
    // handler. With this as the context object, the connection ends if the page is destroyed
    // first.
    connect(dialog, &QDialog::accepted, this, [this, dialog, id] {
        const double amount = dialog->amount();
        // An amount of zero or less, or a session without a database, writes nothing.
        if (amount > 0 && m_session.db())
            m_session.db()->receivePayment(id, amount);
    });
    dialog->open();
}

// Works like _receive(), with the same lifetime rules for the dialog, but also passes the dialog's
// note to the database.
void PartyDetail::_pay()
{
    auto* dialog = new AmountDialog(QStringLiteral("payDialog"), QStringLiteral("Pay supplier"),
                                    QStringLiteral("Amount paid"), QStringLiteral("Pay"), true, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QString id = str(m_row, "id");
    // The id was copied when the dialog opened, while amount and note are read only on acceptance,
    // when they are final.
    connect(dialog, &QDialog::accepted, this, [this, dialog, id] {
        const double amount = dialog->amount();
        if (amount > 0 && m_session.db())
            m_session.db()->paySupplier(id, dialog->note(), amount);
    });
    dialog->open();
}

void PartyDetail::_remind()
{
    const QString name = str(m_row, "name");
    // m_rows and m_balance were set together by show(), so the bills listed and the balance named
    // come from one query result.
    const QString text =
        creditReminderText(creditBills(m_rows), m_session.currency(), name, m_session.shopName(), m_balance);
    showSmsComposer(m_session, this, QStringLiteral("credit_reminder"), str(m_row, "phone"), text,
                    tovik::tr(QStringLiteral("Credit reminder to ") + isolate(name)));
}

void PartyDetail::order() { pushPage(this, new SupplierOrderScreen(m_ctx, m_row)); }

void PartyDetail::edit()
{
    // The form runs its own event loop, in which the page can be deleted. The guarded pointer then
    // becomes null, and closePage() is not called on a dead object.
    QPointer<PartyDetail> self(this);
    const auto saved = m_supplier ? showSupplierForm(m_session, this, m_row) : showCustomerForm(m_session, this, m_row);
    // m_row and the title bar keep the values the page was opened with, so after a save the page
    // closes and does not refresh in place. A cancelled form leaves it open.
    if (saved && self)
        closePage(this); // the list shows the new values
}

void PartyDetail::remove()
{
    QPointer<PartyDetail> self(this);
    const bool yes =
        m_supplier ? confirm(this, QStringLiteral("Delete supplier?"),
                             QStringLiteral("Past purchases stay in your records."), QStringLiteral("Delete"))
                   : confirm(this, QStringLiteral("Delete customer?"),
                             QStringLiteral("Their past sales remain in your records."), QStringLiteral("Delete"));
    // self is tested before m_session because members can't be read once the page is gone. The
    // session is asked for its database again after the question, as it may have changed while the
    // user was deciding.
    if (!yes || !self || !m_session.db())
        return;
    const QString id = str(m_row, "id");
    if (m_supplier)
        m_session.db()->deleteSupplier(id);
    else
        m_session.db()->deleteCustomer(id);
    closePage(this);
}

// Passes the row as it was when the page opened; the figures loaded since then are in m_balance
// and m_rows.
void PartyDetail::statement() { openStatementDialog(m_session, this, m_row); }

} // namespace tovik
