/*
 * Shows one day of the cash book, takes new entries and prints the day. A change of day calls
 * rerun(), which gives the DbView a background query around readDay(); the result map comes back
 * through the updated signal to showDay(), which fills m_summary, the list model and the figures.
 * Until the first result m_hasSummary is false, the figures are placeholders and printing is off.
 * A new entry goes from the dialog to the database, and the list itself changes only when a query
 * result arrives.
 */
#include "screens/cash_screen/cash_screen.h"

#include "core/db/app_db.h"
#include "core/format/date_format.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "print/receipt_print.h"
#include "root/app_context.h"
#include "root/theme.h"
#include "screens/cash_screen/add_cash_dialog.h"
#include "screens/cash_screen/cash_entry_delegate.h"
#include "screens/cash_screen/cash_entry_model.h"
#include "screens/icons/material_icon.h"
#include "screens/sales_screen/day_bar.h"
#include "screens/sales_screen/sale_list_model.h"
#include "screens/sync_badge/sync_badge.h"
#include "screens/ui/background_query.h"
#include "screens/ui/db_view.h"
#include "screens/ui/fit_text.h"
#include "screens/ui/stat.h"
#include "screens/ui/stat_grid.h"
#include "screens/ui/text.h"
#include "screens/ui/toast_bar.h"
#include "screens/ui/tr_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QListView>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tovik {
namespace {

// Above this width the figures stand in four columns, otherwise in two; exactly 700 still gives
// two.
constexpr int kWideFigures = 700;
const QColor kIn(0xFF16A34A);
const QColor kOut(0xFFDC2626);

// Everything the screen shows of one day, read together off the window's thread.
QVariant readDay(AppDb& db, const QDate& day)
{
    // One range serves all the reads, so the summary, entries, categories and sales describe the
    // same day.
    const DayRange range = dayRange(day);
    const Row summary = db.cashSummary(range.start, range.end);
    const DayTakings takings = dayTakings(db.sales(range.start, range.end));
    // showDay() reads these keys back by name, so both places must change together. The day
    // travels with its data: the summary then carries the day it was read for, even if the day bar
    // has moved on meanwhile.
    QVariantMap out{{QStringLiteral("summary"), summary},
                    {QStringLiteral("entries"), QVariant::fromValue(db.cashEntries(range.start, range.end))},
                    {QStringLiteral("byCategory"), QVariant::fromValue(db.cashByCategory(range.start, range.end))},
                    {QStringLiteral("salesCount"), takings.count},
                    {QStringLiteral("takings"), takings.amount},
                    {QStringLiteral("day"), day}};
    return out;
}

// The button joins no layout; placeButtons() sets its geometry so that it floats over the list,
// and uses the same height of 48.
TrButton* floatingButton(QWidget* parent, const QString& text, const QString& name, const QString& icon)
{
    auto* b = new TrButton(text, TrButton::Kind::Filled, parent);
    b->setObjectName(name);
    b->setIcon(materialIcon(icon, currentTheme().onPrimary));
    b->setMinimumHeight(48);
    b->setStyleSheet(QStringLiteral("QPushButton { border-radius: 16px; padding: 10px 18px; }"));
    return b;
}

} // namespace

CashScreen::CashScreen(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx), m_session(ctx.session())
{
    setObjectName(QStringLiteral("CashScreen"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(18, 14, 18, 14);
    col->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* title = new Text(QStringLiteral("Daily cash"), this);
    title->setProperty("role", QStringLiteral("title"));
    header->addWidget(title, 1);
    m_print = new TrButton(QStringLiteral("Print day summary"), TrButton::Kind::Outlined, this);
    m_print->setObjectName(QStringLiteral("printSummaryButton"));
    m_print->setIcon(materialIcon(QStringLiteral("print"), currentTheme().primary));
    // Stays off until showDay() has a day to print.
    m_print->setEnabled(false);
    connect(m_print, &QPushButton::clicked, this, [this] {
        const QString error = printSummary();
        if (!error.isEmpty())
            toast(this, error);
    });
    header->addWidget(m_print);
    auto* badge = new SyncBadge(ctx.sync(), this);
    badge->setObjectName(QStringLiteral("syncBadge"));
    header->addWidget(badge);
    col->addLayout(header);

    m_dayBar = new DayBar(this);
    m_dayBar->bindKeys(this);
    connect(m_dayBar, &DayBar::dayChanged, this, &CashScreen::rerun);
    col->addWidget(m_dayBar);

    m_figureBox = new QVBoxLayout;
    m_figureBox->setContentsMargins(0, 0, 0, 0);
    col->addLayout(m_figureBox);
    auto* line = new QFrame(this);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(currentTheme().cardOutline.name(QColor::HexArgb)));
    col->addWidget(line);

    // Starts with a query that reads nothing; rerun() puts the real one in its place at the end of
    // the constructor.
    m_query = new DbView(m_session, DbView::Query([](AppDb&) { return QVariant(); }), {}, this);
    m_query->setObjectName(QStringLiteral("cashQuery"));
    connect(m_query, &DbView::updated, this, &CashScreen::showDay);
    connect(m_query, &DbView::failed, this, [this](const QString& message) { toast(this, message); });
    col->addWidget(m_query);

    m_stack = new QStackedWidget(this);
    m_model = new CashEntryModel(this);
    m_list = new QListView(m_stack);
    m_list->setObjectName(QStringLiteral("cashList"));
    m_list->setModel(m_model);
    // A view does not take ownership of its delegate, so the parent given here is what deletes it.
    m_list->setItemDelegate(new CashEntryDelegate(m_list));
    // Holds because the delegate answers kRowH for every row; rows of varying height would be laid
    // out wrongly with this set.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Room below the last row for the floating buttons.
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; padding-bottom: 112px; }"));
    m_stack->addWidget(m_list);
    m_empty = new Text(QStringLiteral("No entries for this day"), m_stack);
    m_empty->setObjectName(QStringLiteral("emptyText"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setProperty("role", QStringLiteral("muted"));
    m_stack->addWidget(m_empty);
    m_stack->setCurrentWidget(m_empty);
    col->addWidget(m_stack, 1);

    m_inButton = floatingButton(this, QStringLiteral("Cash in"), QStringLiteral("cashInButton"), QStringLiteral("add"));
    connect(m_inButton, &QPushButton::clicked, this, [this] { _addEntry(true); });
    m_outButton =
        floatingButton(this, QStringLiteral("Cash out"), QStringLiteral("cashOutButton"), QStringLiteral("remove"));
    connect(m_outButton, &QPushButton::clicked, this, [this] { _addEntry(false); });

    // Both calls come last because they use the widgets made above. The figures are built first so
    // that their placeholders stand while the first query runs.
    buildFigures();
    rerun();
}

// The day is copied into the lambda here, on the window's thread, because the query runs on
// another one and must not touch the day bar.
void CashScreen::rerun()
{
    const QDate day = m_dayBar->day().date();
    m_query->setAsyncQuery(inBackground([day](AppDb& db) { return readDay(db, day); }));
}

// Fills m_summary and sets m_hasSummary before buildFigures(), which reads both; called earlier,
// it would show the previous day or the placeholders.
void CashScreen::showDay(const QVariant& value)
{
    const QVariantMap v = value.toMap();
    const Row summary = v.value(QStringLiteral("summary")).toMap();
    m_summary.day = v.value(QStringLiteral("day")).toDate();
    m_summary.opening = num0(summary.value(QStringLiteral("opening")));
    m_summary.in = num0(summary.value(QStringLiteral("in")));
    m_summary.out = num0(summary.value(QStringLiteral("out")));
    m_summary.closing = num0(summary.value(QStringLiteral("closing")));
    m_summary.byCategory = v.value(QStringLiteral("byCategory")).value<Rows>();
    m_summary.salesCount = v.value(QStringLiteral("salesCount")).toInt();
    m_summary.takings = v.value(QStringLiteral("takings")).toDouble();
    m_hasSummary = true;
    m_print->setEnabled(true);
    m_model->setRows(v.value(QStringLiteral("entries")).value<Rows>());
    // The cast gives both branches one type, since Text* and QListView* do not convert to each
    // other.
    m_stack->setCurrentWidget(m_model->rows().isEmpty() ? static_cast<QWidget*>(m_empty) : m_list);
    buildFigures();
}

// Makes a new grid each time rather than updating the old one, as the values and the column count
// are handed over at construction. It runs at start, after each result and when a resize changes
// the column count.
void CashScreen::buildFigures()
{
    m_columns = width() > kWideFigures ? 4 : 2;
    const QString cur = m_session.currency() + u' ';
    // Before the first result an ellipsis stands in for the number, since a 0 would read as a real
    // balance.
    const auto value = [&](double v) { return m_hasSummary ? isolate(cur + money(v)) : QStringLiteral("…"); };
    // The list is replaced before the old grid is let go, so figures() reads only the new widgets.
    m_stats = {new Stat(QStringLiteral("Opening balance"), value(m_summary.opening)),
               new Stat(QStringLiteral("Cash in"), value(m_summary.in), kIn),
               new Stat(QStringLiteral("Cash out"), value(m_summary.out), kOut),
               new Stat(QStringLiteral("Closing balance"), value(m_summary.closing))};
    auto* grid = new StatGrid(QList<QWidget*>(m_stats.begin(), m_stats.end()), m_columns, this);
    grid->setObjectName(QStringLiteral("cashFigures"));
    if (m_grid) {
        m_figureBox->removeWidget(m_grid);
        m_grid->deleteLater();
    }
    m_grid = grid;
    m_figureBox->addWidget(grid);
}

// Reads the texts from the widgets, so before the first result it answers the placeholders, not
// the zeros in m_summary.
QStringList CashScreen::figures() const
{
    QStringList out;
    for (const Stat* s : m_stats)
        out << s->valueText()->text();
    return out;
}

// open() returns at once, so the entry is written later, in the accepted handler. The dialog can
// still be read there because WA_DeleteOnClose defers the deletion to the event loop; after that
// the returned pointer is no longer valid.
AddCashDialog* CashScreen::_addEntry(bool isIn)
{
    auto* dialog = new AddCashDialog(isIn, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        AppDb* db = m_session.db();
        if (!db)
            return;
        // An exception must not travel out of a slot through Qt's event handling, so a failed
        // write is caught here and shown as a toast.
        try {
            // Dated now, whatever day is shown.
            db->addCash(dialog->category(), dialog->isIn(), dialog->note(), dialog->amount());
        } catch (const DbError& e) {
            toast(this, tovik::tr(QStringLiteral("The entry was not saved.")) + u' ' + e.message());
        }
    });
    dialog->open();
    return dialog;
}

QString CashScreen::printSummary()
{
    if (!m_hasSummary)
        return {};
    // Works on a copy, so the print time does not end up in m_summary. Content and title both come
    // from the last loaded day, not from the day bar.
    DaySummary s = m_summary;
    s.printedAt = QDateTime::currentDateTime();
    return printPdf(m_session, buildDaySummary(m_session, s),
                    QStringLiteral("Day summary ") + s.day.toString(Qt::ISODate));
}

void CashScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Rebuilds only when the column count changes: going from 650 to 690 keeps two columns, while
    // 690 to 720 builds a grid of four.
    if ((width() > kWideFigures ? 4 : 2) != m_columns)
        buildFigures();
    placeButtons();
}

// Both buttons take the wider of the two size hints so that their edges line up. In a height of
// 600 "Cash out" starts at 532 and "Cash in" at 474, with a gap of 10. The pair thus reaches 126
// up from the bottom, which equals the list's bottom padding of 112 plus the layout margin of 14;
// change these together.
void CashScreen::placeButtons()
{
    const int w = qMax(m_inButton->sizeHint().width(), m_outButton->sizeHint().width());
    const int h = 48;
    const int x = layoutDirection() == Qt::RightToLeft ? 24 : width() - w - 24;
    m_outButton->setGeometry(x, height() - h - 20, w, h);
    m_inButton->setGeometry(x, height() - 2 * h - 30, w, h);
    m_inButton->raise();
    m_outButton->raise();
}

// New texts change the buttons' size hints and a new direction moves them to the other side, so
// both events place them again.
void CashScreen::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_model->retranslate();
        placeButtons();
    }
    if (event->type() == QEvent::LayoutDirectionChange)
        placeButtons();
    QWidget::changeEvent(event);
}

} // namespace tovik
