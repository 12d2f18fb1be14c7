/*
 * Builds a supplier order on one page and hands it to the SMS composer. The page reads the
 * low-stock products in the background, fills the line model with them and swaps its spinner for
 * the table. More products come from a picker dialog that searches as the user types. Tick changes
 * in the model drive the intro text and the count on the send button, and sending turns the ticked
 * lines into the message text.
 */
#include "screens/supplier_order_screen/supplier_order_screen.h"

#include "core/db/app_db.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "core/sms_text/sms_text.h"
#include "root/app_context.h"
#include "root/theme.h"
#include "screens/customers_screen/party_parts.h"
#include "screens/customers_screen/row_list.h"
#include "screens/icons/material_icon.h"
#include "screens/sms_composer/sms_composer.h"
#include "screens/supplier_order_screen/order_lines_model.h"
#include "screens/ui/background_query.h"
#include "screens/ui/css_color.h"
#include "screens/ui/db_view.h"
#include "screens/ui/dialog_parts.h"
#include "screens/ui/spinner.h"
#include "screens/ui/text.h"
#include "screens/ui/title_bar.h"
#include "screens/ui/toast_bar.h"
#include "screens/ui/tr_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovik {

ProductPicker::ProductPicker(Session& session, QWidget* parent) : QDialog(parent)
{
    QVBoxLayout* col = setUpDialog(this, QStringLiteral("productPicker"), QStringLiteral("Add a product"));
    setFixedSize(380, 380 + 110);
    m_search = searchField(QStringLiteral("Search product"), this);
    col->addWidget(m_search);
    // The view starts without a query; rerun() supplies the first one at the end of the
    // constructor.
    m_view = new DbView(session, DbView::AsyncQuery(), {}, this);
    m_model = new RowListModel(this);
    auto* delegate = new RowDelegate(
        [](const Row& r) {
            RowLook look;
            look.tint = QColor(0xFFF97316);
            look.title = r.value(QStringLiteral("name")).toString();
            look.subtitle =
                tovik::tr(QStringLiteral("In stock: ") + isolate(qtyText(num0(r.value(QStringLiteral("qty"))))));
            return look;
        },
        this);
    auto* list = makeRowListView(m_model, delegate, m_view);
    list->setObjectName(QStringLiteral("pickerList"));
    connect(list, &QListView::clicked, this, [this](const QModelIndex& i) { pick(i.row()); });
    m_view->layout()->addWidget(list);
    // Each finished query replaces the whole list, so row numbers are valid only for the result
    // now shown.
    connect(m_view, &DbView::updated, this, [this](const QVariant& v) { m_model->setRows(v.value<Rows>()); });
    col->addWidget(m_view, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* close = new TrButton(QStringLiteral("Close"), TrButton::Kind::TextOnly, this);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    col->addLayout(buttons);
    connect(m_search, &QLineEdit::textChanged, this, &ProductPicker::rerun);
    // With the search field still empty, this loads the first products before anything is typed.
    rerun();
    m_search->setFocus();
}

void ProductPicker::rerun()
{
    const QString search = m_search->text();
    // The text is copied into the lambda beforehand because widgets may be read only on the GUI
    // thread, while the query works in the background on the AppDb handed to it.
    m_view->setAsyncQuery(inBackground([search](AppDb& db) {
        ProductQuery q;
        q.search = search;
        q.limit = 50;
        return QVariant::fromValue(db.products(q));
    }));
}

void ProductPicker::pick(int row)
{
    // A row outside the current list is ignored and the dialog stays open.
    if (row < 0 || row >= m_model->rowCount())
        return;
    // Must be set before accept(), whose accepted signal makes the order screen read picked().
    m_picked = m_model->rowAt(row);
    accept();
}

SendButton::SendButton(QWidget* parent) : QPushButton(parent)
{
    setProperty("filled", true);
    setCursor(Qt::PointingHandCursor);
}

void SendButton::setSource(const QString& english)
{
    // The English text is kept so that changeEvent can translate it again after a language switch.
    m_source = english;
    // Doubling comes after translation, so the lookup uses the plain English text and an ampersand
    // in the translated text is covered too. A button draws "&&" as one "&".
    setText(tovik::tr(english).replace(u'&', QStringLiteral("&&")));
}

void SendButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        setSource(m_source);
    QPushButton::changeEvent(event);
}

SupplierOrderScreen::SupplierOrderScreen(AppContext& ctx, const Row& supplier, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_session(ctx.session()), m_supplier(supplier)
{
    setObjectName(QStringLiteral("SupplierOrderScreen"));
    const ThemeColors& t = currentTheme();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    auto* bar = new TitleBar(QString(), this);
    bar->title()->setSource(QStringLiteral("Order from ") + isolate(supplier.value(QStringLiteral("name")).toString()));
    top->addWidget(bar, 1);
    auto* plus =
        iconButton(QStringLiteral("add"), QStringLiteral("Add product"), QStringLiteral("addProductButton"), this);
    connect(plus, &QToolButton::clicked, this, &SupplierOrderScreen::_pickProduct);
    top->addWidget(plus);
    top->addSpacing(12);
    outer->addLayout(top);

    // The spinner holds the page until _loadLow delivers; the body is built now but stays hidden,
    // so an empty table is not shown while loading.
    m_spinner = new Spinner(this);
    outer->addWidget(m_spinner, 1, Qt::AlignCenter);
    m_body = new QWidget(this);
    m_body->hide();
    auto* col = new QVBoxLayout(m_body);
    col->setContentsMargins(18, 4, 18, 14);
    col->setSpacing(10);
    m_intro = new Text(QString(), m_body);
    m_intro->setObjectName(QStringLiteral("orderIntro"));
    m_intro->setWordWrap(true);
    m_intro->setProperty("role", QStringLiteral("muted"));
    col->addWidget(m_intro);
    m_lines = new OrderLinesModel(this);
    m_table = new QTableView(m_body);
    m_table->setObjectName(QStringLiteral("orderLines"));
    // The header has sections only once a model is set, so this has to come before the resize
    // modes per column below.
    m_table->setModel(m_lines);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(OrderLinesModel::NameColumn, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(OrderLinesModel::StockColumn, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(OrderLinesModel::QtyColumn, QHeaderView::Fixed);
    m_table->setColumnWidth(OrderLinesModel::QtyColumn, 120);
    m_table->verticalHeader()->setDefaultSectionSize(48);
    m_table->setShowGrid(false);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    // A single click is enough to start typing a quantity. Which cells really open an editor is
    // left to the model's flags(): the quantity of a ticked line.
    m_table->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_table->setFrameShape(QFrame::NoFrame);
    // %2 occurs twice and the one outline colour fills both places.
    m_table->setStyleSheet(QStringLiteral("QTableView { background: %1; border: 1px solid %2; border-radius: 14px; }"
                                          "QTableView::item { border-bottom: 1px solid %2; padding: 4px 8px; }")
                               .arg(t.card.name(), cssColor(t.cardOutline)));
    col->addWidget(m_table, 1);
    m_send = new SendButton(m_body);
    m_send->setObjectName(QStringLiteral("sendButton"));
    m_send->setMinimumHeight(50);
    connect(m_send, &QPushButton::clicked, this, &SupplierOrderScreen::_send);
    col->addWidget(m_send);
    outer->addWidget(m_body, 1);
    // Connected before loading starts, so each added line already updates the button. The signal's
    // count is dropped, since refresh() asks the model itself.
    connect(m_lines, &OrderLinesModel::tickedChanged, this, &SupplierOrderScreen::refresh);
    _loadLow();
}

void SupplierOrderScreen::_loadLow()
{
    AppDb* db = m_session.db();
    if (!db)
        return;
    // Read once: later stock changes do not touch an order being prepared.
    readInBackground(
        db->filePath(), this,
        [](AppDb& reader) {
            ProductQuery q;
            q.lowOnly = true;
            q.limit = 500;
            return QVariant::fromValue(reader.products(q));
        },
        [this](const QVariant& v) {
            // Each _add here triggers refresh() through tickedChanged. The call after the loop is
            // still needed: with no low product nothing is added, and the intro and the disabled
            // button would never be set.
            for (const Row& r : v.value<Rows>())
                m_lines->_add(r);
            m_loaded = true;
            m_spinner->hide();
            m_body->show();
            refresh();
        });
}

void SupplierOrderScreen::refresh()
{
    // Goes by the number of lines, not ticks, so unticking everything keeps the editing hint.
    m_intro->setSource(m_lines->rowCount() > 0
                           ? QStringLiteral("Products at or below their minimum stock are listed. Edit the "
                                            "quantities, untick what you do not need, or add more with +.")
                           : QStringLiteral("No product is low on stock. Use + to add products you want to order."));
    const int count = m_lines->tickedCount();
    // The count is part of the source text, so the whole label is set anew on each change, for
    // example "Preview & send SMS (3)" becomes one with 2 after an untick.
    m_send->setSource(QStringLiteral("Preview & send SMS (") + isolate(QString::number(count)) + u')');
    m_send->setEnabled(count > 0);
}

void SupplierOrderScreen::_pickProduct()
{
    auto* picker = new ProductPicker(m_session, this);
    // open() returns at once, so the dialog lives on the heap and deletes itself after closing.
    // That deletion is deferred, which lets the accepted handler still read the picked row.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker, &QDialog::accepted, this, [this, picker] {
        if (const auto row = picker->picked())
            m_lines->_add(*row);
        refresh();
    });
    picker->open();
}

void SupplierOrderScreen::_send()
{
    const QList<OrderItem> items = m_lines->items();
    // The button is enabled by ticks alone, so this catches the case where no ticked line has a
    // readable quantity above 0.
    if (items.isEmpty()) {
        toast(this, QStringLiteral("Tick at least one product with a quantity."));
        return;
    }
    const QString name = m_supplier.value(QStringLiteral("name")).toString();
    // The screen may be destroyed while the composer is up; the pointer then turns null and
    // closePage is not called on a dead widget.
    QPointer<SupplierOrderScreen> self(this);
    const bool sent = showSmsComposer(m_session, this, QStringLiteral("supplier_order"),
                                      m_supplier.value(QStringLiteral("phone")).toString(),
                                      supplierOrderText(items, m_session.shopName(), name),
                                      tovik::tr(QStringLiteral("SMS order to ") + isolate(name)));
    // If the composer reports that nothing was sent, the page stays with its lines, ready for
    // another try.
    if (sent && self)
        closePage(this);
}

} // namespace tovik
