/*
 * Shows one day's sales and opens a sale from the list or by its invoice number. A change in the
 * day bar runs rerun(), which queries in the background; the rows arrive in showRows(), which
 * fills the model, picks list or empty text and refreshes the summary. findInvoice() instead reads
 * its row directly and opens it without waiting for the list. Both ways end in _open(), which
 * keeps one current dialog in a QPointer that turns null once the dialog is deleted.
 */
#include "screens/sales_screen/sales_screen.h"

#include "core/db/app_db.h"
#include "core/format/date_format.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "root/app_context.h"
#include "screens/sales_screen/day_bar.h"
#include "screens/sales_screen/sale_delegate.h"
#include "screens/sales_screen/sale_dialog.h"
#include "screens/sales_screen/sale_list_model.h"
#include "screens/sync_badge/sync_badge.h"
#include "screens/ui/background_query.h"
#include "screens/ui/db_view.h"
#include "screens/ui/text.h"
#include "screens/ui/toast_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tovik {

SalesScreen::SalesScreen(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx), m_session(ctx.session())
{
    setObjectName(QStringLiteral("SalesScreen"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(18, 14, 18, 14);
    col->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* title = new Text(QStringLiteral("Sales history"), this);
    title->setProperty("role", QStringLiteral("title"));
    header->addWidget(title, 1);
    m_find = new QLineEdit(this);
    m_find->setObjectName(QStringLiteral("invoiceField"));
    m_find->setClearButtonEnabled(true);
    m_find->setMinimumWidth(240);
    m_find->setMaximumWidth(320);
    connect(m_find, &QLineEdit::returnPressed, this, [this] { findInvoice(m_find->text()); });
    header->addWidget(m_find);
    auto* badge = new SyncBadge(ctx.sync(), this);
    badge->setObjectName(QStringLiteral("syncBadge"));
    header->addWidget(badge);
    col->addLayout(header);

    m_dayBar = new DayBar(this);
    m_dayBar->bindKeys(this);
    connect(m_dayBar, &DayBar::dayChanged, this, &SalesScreen::rerun);
    col->addWidget(m_dayBar);

    auto* summary = new QHBoxLayout;
    m_count = new Text(QString(), this);
    m_count->setObjectName(QStringLiteral("saleCount"));
    m_count->setProperty("role", QStringLiteral("muted"));
    summary->addWidget(m_count, 1);
    m_takings = new QLabel(this);
    m_takings->setObjectName(QStringLiteral("takings"));
    m_takings->setStyleSheet(QStringLiteral("font-weight: 700;"));
    summary->addWidget(m_takings);
    col->addLayout(summary);

    // Starts with a query that answers an empty value; rerun() puts in the real one at the end of
    // the constructor, when the widgets showRows() fills exist.
    m_query = new DbView(m_session, DbView::Query([](AppDb&) { return QVariant(); }), {}, this);
    m_query->setObjectName(QStringLiteral("salesQuery"));
    connect(m_query, &DbView::updated, this, &SalesScreen::showRows);
    connect(m_query, &DbView::failed, this, [this](const QString& message) { toast(this, message); });
    col->addWidget(m_query);

    m_stack = new QStackedWidget(this);
    m_model = new SaleListModel(this);
    m_list = new QListView(m_stack);
    m_list->setObjectName(QStringLiteral("saleList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new SaleDelegate(m_list));
    // Lets the view measure one row and reuse the height, which holds only while the delegate
    // gives all rows the same size.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setMouseTracking(true);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& i) { _open(m_model->rowAt(i.row())); });
    // Besides the click, this brings in the Enter key. Where the platform activates on a click
    // both signals fire, and _open() copes with the second.
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& i) { _open(m_model->rowAt(i.row())); });
    m_stack->addWidget(m_list);
    m_empty = new Text(QStringLiteral("No sales on this day"), m_stack);
    m_empty->setObjectName(QStringLiteral("emptyText"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setProperty("role", QStringLiteral("muted"));
    m_stack->addWidget(m_empty);
    col->addWidget(m_stack, 1);

    // Called by hand to set the first texts. It touches m_find, m_model, m_count and m_takings, so
    // it must come after all four are created.
    changeEvent(nullptr);
    rerun();
}

void SalesScreen::rerun()
{
    const DayRange range = dayRange(m_dayBar->day().date());
    // The range is captured by value because the query runs after this method has returned, away
    // from the widgets.
    m_query->setAsyncQuery(
        inBackground([range](AppDb& db) { return QVariant::fromValue(db.sales(range.start, range.end)); }));
}

void SalesScreen::showRows(const QVariant& value)
{
    m_model->setRows(value.value<Rows>());
    // The cast gives both branches a common type; the two pointer types have none of their own.
    m_stack->setCurrentWidget(m_model->rows().isEmpty() ? static_cast<QWidget*>(m_empty) : m_list);
    refreshSummary();
}

void SalesScreen::refreshSummary()
{
    const DayTakings t = dayTakings(m_model->rows());
    m_count->setSource(isolate(QString::number(t.count)) + QStringLiteral(" sales"));
    m_takings->setText(isolate(m_session.currency() + QLatin1Char(' ') + money(t.amount)));
}

// Answers the open dialog, or null when the sale's lines could not be read. The dialog deletes
// itself on closing, so callers must not keep the bare pointer.
SaleDialog* SalesScreen::_open(const Row& sale)
{
    // A double click or a click that also activates asks twice: the open one stays.
    if (m_dialog && m_dialog->isVisible()
        && m_dialog->sale().value(QStringLiteral("id")) == sale.value(QStringLiteral("id")))
        return m_dialog;
    // A different sale replaces the open one. The closed dialog is deleted later from the event
    // loop, by which time m_dialog already points to the new one.
    if (m_dialog)
        m_dialog->close();
    m_dialog = new SaleDialog(m_session, sale, this);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!m_dialog->isReady()) {
        // It was never shown, so it goes at once; the QPointer turns null and openDialog() answers
        // null as well.
        delete m_dialog;
        return nullptr;
    }
    // open() does not block, so the caller gets a live dialog back.
    m_dialog->open();
    return m_dialog;
}

void SalesScreen::findInvoice(const QString& text)
{
    const QString wanted = text.trimmed();
    AppDb* db = m_session.db();
    if (wanted.isEmpty() || !db)
        return;
    // Empty means no such invoice, which is kept apart from a failed read: that one throws and
    // shows its own message.
    std::optional<Row> sale;
    try {
        // One row by an indexed key: quick on any size of shop.
        sale = db->saleByInvoice(wanted);
    } catch (const DbError& e) {
        toast(this, e.message());
        return;
    }
    if (!sale) {
        toast(this, tovik::tr(QStringLiteral("No sale with invoice number ") + isolate(wanted)));
        // With the text selected, the next scan or typed number replaces the wrong one instead of
        // being added to it.
        m_find->selectAll();
        return;
    }
    m_find->clear();
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(num0(sale->value(QStringLiteral("updated_at")))));
    // Only the dates are compared, so a sale from 09:15 on the day already shown leaves the day
    // bar alone.
    if (when.date() != m_dayBar->day().date())
        m_dayBar->setDay(when);
    // Uses the row just read, not the model, which may still hold another day's sales while the
    // query runs.
    _open(*sale);
}

void SalesScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A scanner types into the focused field: the invoice field waits for a receipt.
    m_find->setFocus();
}

void SalesScreen::changeEvent(QEvent* event)
{
    // A null event is the constructor's call: it sets the texts but is not passed on to QWidget,
    // which needs a real event.
    if (!event || event->type() == QEvent::LanguageChange) {
        m_find->setPlaceholderText(tovik::tr(QStringLiteral("Invoice no. or scan receipt")));
        m_model->retranslate();
        refreshSummary();
    }
    if (event)
        QWidget::changeEvent(event);
}

} // namespace tovik
