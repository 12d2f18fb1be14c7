/*
 * Shows two tabs, one to pick or scan a product and receive stock for it, the other with past
 * receipts. Each tab has a DbView whose answers fill a row model and choose between a list and an
 * empty text. A clicked row or a barcode confirmed with Enter leads to _receive(), which opens a
 * dialog; once that is accepted, record() reads its fields and writes the purchase. Search text
 * goes through a timer to rerun(), which replaces the product query.
 */
#include "screens/purchase_screen/purchase_screen.h"

#include "core/db/app_db.h"
#include "core/format/date_format.h"
#include "core/format/money_tolerance.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "root/app_context.h"
#include "root/theme.h"
#include "screens/customers_screen/party_parts.h"
#include "screens/customers_screen/row_list.h"
#include "screens/purchase_screen/receive_dialog.h"
#include "screens/ui/background_query.h"
#include "screens/ui/db_view.h"
#include "screens/ui/text.h"
#include "screens/ui/toast_bar.h"

#include <QEvent>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tovik {

namespace {

// A null value becomes an empty string, which callers test to leave out a supplier or to fall back
// to a default unit.
QString str(const Row& r, const char* key) { return r.value(QString::fromLatin1(key)).toString(); }
double num(const Row& r, const char* key) { return num0(r.value(QString::fromLatin1(key))); }
QString unitOf(const Row& r) { return str(r, "unit").isEmpty() ? QStringLiteral("pcs") : str(r, "unit"); }

// Puts the list on page 0 and the empty text on page 1, the numbers the update handlers switch
// between. The stack takes over the list and stays hidden until the first answer, so "empty" is
// never shown while the data is still loading.
QStackedWidget* listOrEmpty(QListView* list, const QString& empty, QWidget* parent)
{
    auto* stack = new QStackedWidget(parent);
    list->setParent(stack);
    stack->addWidget(list);
    auto* text = new Text(empty, stack);
    text->setObjectName(QStringLiteral("emptyText"));
    text->setAlignment(Qt::AlignCenter);
    text->setProperty("role", QStringLiteral("muted"));
    stack->addWidget(text);
    stack->hide();
    return stack;
}

} // namespace

PurchaseScreen::PurchaseScreen(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx), m_session(ctx.session())
{
    setObjectName(QStringLiteral("PurchaseScreen"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(18, 14, 18, 10);
    col->setSpacing(10);
    col->addLayout(sectionHeader(ctx, QStringLiteral("Stock in"), this));
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("stockTabs"));
    m_tabs->setDocumentMode(true);
    col->addWidget(m_tabs, 1);

    // Receive stock.
    auto* receive = new QWidget;
    auto* rcol = new QVBoxLayout(receive);
    rcol->setContentsMargins(0, 10, 0, 0);
    m_search = searchField(QStringLiteral("Search or scan product"), receive);
    rcol->addWidget(m_search);
    // With an interval of 0 the timer fires once control is back in the event loop, so several
    // text changes made in one go lead to a single query for the final text.
    m_rerun = new QTimer(this);
    m_rerun->setSingleShot(true);
    m_rerun->setInterval(0);
    connect(m_rerun, &QTimer::timeout, this, &PurchaseScreen::rerun);
    // start() is overloaded; the empty qOverload picks the version without arguments, which keeps
    // the interval and drops the text the signal carries.
    connect(m_search, &QLineEdit::textChanged, m_rerun, qOverload<>(&QTimer::start));
    connect(m_search, &QLineEdit::returnPressed, this, [this] { _submit(m_search->text()); });
    // Has no query yet; rerun() supplies it at the end of the constructor.
    m_productsView = new DbView(m_session, DbView::AsyncQuery(), {}, receive);
    m_productsView->setObjectName(QStringLiteral("productsQuery"));
    m_products = new RowListModel(this);
    auto* productDelegate = new RowDelegate(
        [this](const Row& r) {
            const double qty = num(r, "qty");
            // Reaching the minimum already counts as low: 5 in stock with a minimum of 5 is red, 6
            // is green.
            const bool low = qty <= num(r, "min_stock");
            RowLook look;
            look.icon = QStringLiteral("add_box");
            look.tint = QColor(0xFF14B8A6);
            look.title = str(r, "name");
            look.subtitle = tovik::tr(QStringLiteral("Cost ")
                                      + isolate(m_session.currency() + u' ' + money(num(r, "purchase_price"))));
            look.trailing = isolate(qtyText(qty) + u' ' + unitOf(r));
            look.trailingColor = low ? kOwedRed : kSettledGreen;
            look.chip = true;
            return look;
        },
        this);
    auto* productList = makeRowListView(m_products, productDelegate, nullptr);
    productList->setObjectName(QStringLiteral("productList"));
    connect(productList, &QListView::clicked, this,
            [this](const QModelIndex& i) { _receive(m_products->rowAt(i.row())); });
    m_productStack = listOrEmpty(productList, QStringLiteral("Add products first in the Products tab"), m_productsView);
    m_productsView->layout()->addWidget(m_productStack);
    connect(m_productsView, &DbView::updated, this, [this](const QVariant& v) {
        const Rows rows = v.value<Rows>();
        m_products->setRows(rows);
        m_productStack->setCurrentIndex(rows.isEmpty() ? 1 : 0);
        m_productStack->show();
    });
    rcol->addWidget(m_productsView, 1);
    // Titles are left empty and set by retranslate() by index, so this tab must stay at 0 and the
    // history at 1.
    m_tabs->addTab(receive, QString());

    // History.
    m_historyView = new DbView(
        m_session, inBackground([](AppDb& db) { return QVariant::fromValue(db.purchaseHistory()); }), {}, nullptr);
    m_historyView->setObjectName(QStringLiteral("historyQuery"));
    m_history = new RowListModel(this);
    auto* historyDelegate = new RowDelegate(
        [](const Row& r) {
            RowLook look;
            look.icon = QStringLiteral("local_shipping");
            look.tint = QColor(0xFF0EA5E9);
            look.title = str(r, "name");
            QString sub = isolate(fmtTime(r.value(QStringLiteral("updated_at")).toLongLong()));
            if (!str(r, "supplier").isEmpty())
                sub += QStringLiteral("  •  ") + isolate(str(r, "supplier"));
            // What was left unpaid on this receipt: a total of 100 with 60 paid adds "owed 40" to
            // the line, while a fully paid one adds nothing.
            const double open = num(r, "total") - num(r, "paid");
            if (isPositiveAmount(open))
                sub += QStringLiteral("  •  ") + tovik::tr(QStringLiteral("owed ") + isolate(money(open)));
            look.subtitle = sub;
            look.trailing = isolate(u'+' + qtyText(num(r, "qty")) + u' ' + unitOf(r));
            look.trailingColor = kSettledGreen;
            return look;
        },
        this);
    auto* historyList = makeRowListView(m_history, historyDelegate, nullptr);
    historyList->setObjectName(QStringLiteral("historyList"));
    m_historyStack = listOrEmpty(historyList, QStringLiteral("No stock received yet"), m_historyView);
    m_historyView->layout()->addWidget(m_historyStack);
    connect(m_historyView, &DbView::updated, this, [this](const QVariant& v) {
        const Rows rows = v.value<Rows>();
        m_history->setRows(rows);
        m_historyStack->setCurrentIndex(rows.isEmpty() ? 1 : 0);
        m_historyStack->show();
    });
    auto* historyPage = new QWidget;
    auto* hcol = new QVBoxLayout(historyPage);
    hcol->setContentsMargins(0, 10, 0, 0);
    hcol->addWidget(m_historyView);
    m_tabs->addTab(historyPage, QString());
    retranslate();
    rerun();
}

// Copies the text before handing it over, since the query runs in the background and must not read
// the widget.
void PurchaseScreen::rerun()
{
    const QString search = m_search->text();
    m_productsView->setAsyncQuery(inBackground([search](AppDb& db) {
        ProductQuery q;
        q.search = search;
        q.limit = 500;
        return QVariant::fromValue(db.products(q));
    }));
}

// Looks up the barcode directly instead of waiting for the filtered list, so a scan works even
// before the list has caught up. Does nothing without an open database or with blank text.
void PurchaseScreen::_submit(const QString& text)
{
    AppDb* db = m_session.db();
    if (!db || text.trimmed().isEmpty())
        return;
    // One indexed lookup; an unknown code stays in the field, where it filters the list.
    if (const auto product = db->productByBarcode(text)) {
        // Emptied before the dialog opens, so the field is ready for the next scan and the full
        // list returns behind the dialog.
        m_search->clear();
        _receive(*product);
    }
}

// Returns at once, because open() does not wait for the user; the result comes through the
// accepted signal. The product is captured by value, as the caller's row may be gone by then.
ReceiveDialog* PurchaseScreen::_receive(const Row& product)
{
    auto* dialog = new ReceiveDialog(m_session, product, this);
    // Deletion on close is deferred to the event loop, so record() can still read the fields of
    // the accepted dialog.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog, product] { record(dialog, product); });
    dialog->open();
    return dialog;
}

// Writes the purchase and reports the outcome. The database is fetched again, since it may have
// been closed while the dialog was open.
void PurchaseScreen::record(ReceiveDialog* dialog, const Row& product)
{
    AppDb* db = m_session.db();
    const double qty = dialog->quantity();
    if (!db || qty <= 0)
        return;
    try {
        // Cost comes before quantity here; both are doubles, so swapping them would still compile
        // and store wrong figures. An empty paidNow() means paid in full, and an empty supplier id
        // means none was chosen.
        db->addPurchase(dialog->noteField()->text().trimmed(), dialog->paidNow(), str(product, "id"),
                        dialog->supplierId(), dialog->cost(), qty);
    } catch (const DbError&) {
        toast(this, QStringLiteral("Could not record the stock. Nothing was changed."));
        return;
    }
    // Reached only when the write did not throw, so the message never announces stock that was not
    // stored.
    toast(this, isolate(qtyText(qty) + u' ' + unitOf(product)) + QStringLiteral(" added to ")
                    + isolate(str(product, "name")));
}

void PurchaseScreen::retranslate()
{
    m_tabs->setTabText(0, tovik::tr(QStringLiteral("Receive stock")));
    m_tabs->setTabText(1, tovik::tr(QStringLiteral("History")));
    m_search->setPlaceholderText(tovik::tr(QStringLiteral("Search or scan product")));
}

void PurchaseScreen::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

} // namespace tovik
