/*
 * Shows a shop's figures for a chosen period and lets the user copy, save or print them. Two
 * queries feed the screen: one is run again whenever the period changes and has build() make the
 * whole page, the other reads the stock figures and has applyStock() fill two boxes inside that
 * page. Either answer may come first, so build() ends by calling applyStock(), which does nothing
 * while there is no page. The CSV and PDF actions work from the values the two views already hold
 * and do not query the store again.
 */
#include "screens/reports_screen/reports_screen.h"

#include "core/db/app_db.h"
#include "core/format/date_format.h"
#include "core/format/money_tolerance.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "core/receipt/report_csv.h"
#include "core/receipt/report_document.h"
#include "core/session/session.h"
#include "print/receipt_print.h"
#include "root/app_context.h"
#include "root/theme.h"
#include "screens/home_screen/section_page.h"
#include "screens/icons/material_icon.h"
#include "screens/reports_screen/report_loader.h"
#include "screens/sync_badge/sync_badge.h"
#include "screens/ui/auth_card.h"
#include "screens/ui/css_color.h"
#include "screens/ui/db_view.h"
#include "screens/ui/stat.h"
#include "screens/ui/stat_grid.h"
#include "screens/ui/text.h"
#include "screens/ui/toast_bar.h"
#include "screens/ui/tr_button.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tovik {
namespace {

// The window must be wider than this for three columns: 700 pixels still gives two, 701 gives
// three.
constexpr int kThreeColumns = 700;
// One value shared by every ReportsScreen: whichever screen asks for a path next uses it up in
// askPath().
QString g_nextSavePath;

double num(const QVariantMap& m, const char* key) { return num0(m.value(QString::fromLatin1(key))); }

// The colour is read from the theme once, when the line is made, so a line keeps its colour until
// its section is built again.
QWidget* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(cssColor(currentTheme().cardOutline)));
    return line;
}

Text* heading(const QString& english, QWidget* parent)
{
    auto* h = new Text(english, parent);
    QFont f = h->font();
    f.setPixelSize(16);
    f.setBold(true);
    h->setFont(f);
    h->setContentsMargins(0, 6, 0, 0);
    return h;
}

// A line of a section: a leading icon (optional), the main text with a muted line below it,
// and a value at the end. Texts start where reading starts, whatever their first letter.
QWidget* entry(const QString& icon, const QString& main, const QString& sub, const QString& value,
               const std::optional<QColor>& valueColor, QWidget* parent)
{
    // Without an icon or a sub text no label is made for it, so such a line takes no space for the
    // part it lacks. The object names are the same on every line; a lookup by name has to start
    // from one particular line.
    const ThemeColors& t = currentTheme();
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("reportLine"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(12);
    if (!icon.isEmpty()) {
        auto* i = new QLabel(box);
        i->setPixmap(materialPixmap(icon, t.onSurfaceVariant, 22, box->devicePixelRatioF()));
        row->addWidget(i);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* m = new QLabel(main, box);
    m->setObjectName(QStringLiteral("lineMain"));
    m->setStyleSheet(QStringLiteral("font-weight: 600;"));
    // Placed at the leading edge by the layout, so a Latin name starts where Urdu reading starts.
    texts->addWidget(m, 0, Qt::AlignLeading);
    if (!sub.isEmpty()) {
        auto* s = new QLabel(sub, box);
        s->setObjectName(QStringLiteral("lineSub"));
        s->setProperty("role", QStringLiteral("muted"));
        texts->addWidget(s, 0, Qt::AlignLeading);
    }
    // The stretch of 1 gives the texts all the spare width, which pushes the value to the trailing
    // edge.
    row->addLayout(texts, 1);
    auto* v = new QLabel(value, box);
    v->setObjectName(QStringLiteral("lineValue"));
    // With no colour given, the second part of the style is empty and the value keeps the
    // inherited text colour.
    v->setStyleSheet(QStringLiteral("font-weight: 700; %1")
                         .arg(valueColor ? QStringLiteral("color: %1;").arg(valueColor->name()) : QString()));
    row->addWidget(v, 0, Qt::AlignTrailing | Qt::AlignVCenter);
    return box;
}

} // namespace

void ReportsScreen::setNextSavePath(const QString& path) { g_nextSavePath = path; }

// The two dates count only for Custom; any other period gets its bounds from the store's own
// clock. The bounds go back with the report, so whoever reads the figures also knows the exact
// range they cover.
QVariantMap ReportsScreen::loadPeriod(AppDb& db, ReportPeriod period, QDate from, QDate to)
{
    const PeriodBounds b = period == ReportPeriod::Custom ? customBounds(from, to) : periodBounds(period, db._now());
    return {{QStringLiteral("from"), b.start},
            {QStringLiteral("to"), b.end},
            {QStringLiteral("report"), db.report(b.start, b.end)}};
}

QVariantMap ReportsScreen::loadStock(AppDb& db)
{
    // The rows are gathered as a list of QVariant so that they fit in the one map the query hands
    // back; applyStock() unpacks them again with toList() and toMap().
    QList<QVariant> low;
    for (const Row& r : db.products(ProductQuery({}, {}, true, 50)))
        low << r;
    return {{QStringLiteral("stock"), db.stockValue()}, {QStringLiteral("low"), low}};
}

QVariantMap ReportsScreen::load(AppDb& db, ReportPeriod period, QDate from, QDate to)
{
    // The halves share no key (from, to and report against stock and low), so the insert adds to
    // the first map and replaces nothing in it.
    QVariantMap out = loadPeriod(db, period, from, to);
    out.insert(loadStock(db));
    return out;
}

ReportsScreen::ReportsScreen(AppContext& ctx, QWidget* parent) : QWidget(parent), m_session(ctx.session()), m_ctx(ctx)
{
    setObjectName(QStringLiteral("ReportsScreen"));
    const QDate today = QDate::currentDate();
    // Going back by the day number less one lands on the first of the month: on the 17th, 1 - 17 =
    // -16 days gives the 1st. Both dates must be set before chips() runs, because the date fields
    // start from them.
    m_customFrom = today.addDays(1 - today.day());
    m_customTo = today;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(18, 14, 18, 0);
    outer->setSpacing(8);
    auto* header = new QHBoxLayout;
    auto* title = new Text(QStringLiteral("Reports"), this);
    title->setProperty("role", QStringLiteral("title"));
    header->addWidget(title, 1);
    m_title = title;
    auto* badge = new SyncBadge(ctx.sync(), this);
    badge->setObjectName(QStringLiteral("syncBadge"));
    header->addWidget(badge);
    outer->addLayout(header);
    outer->addWidget(chips());

    // Created with an empty query, since the period is applied by rerun() at the end of the
    // constructor. By then m_stockView exists too, which matters because build() reaches it
    // through applyStock().
    m_view = new DbView(
        m_session, DbView::AsyncQuery{}, [this](const QVariant& v) { return build(v.toMap()); }, this);
    m_view->setObjectName(QStringLiteral("reportView"));
    outer->addWidget(m_view, 1);
    // This view only fetches and holds the stock figures. It has no builder and a height of 0, so
    // it takes up no room of its own; applyStock() draws its value inside the other view's page.
    m_stockView = new DbView(m_session, DbView::onWorker([](AppDb& db) { return QVariant(loadStock(db)); }), {}, this);
    m_stockView->setObjectName(QStringLiteral("stockView"));
    m_stockView->setFixedHeight(0);
    connect(m_stockView, &DbView::updated, this, &ReportsScreen::applyStock);
    outer->addWidget(m_stockView);
    rerun();
}

QWidget* ReportsScreen::chips()
{
    // Each button's id in the group is its period as an int, which is how setPeriod() finds the
    // chip to check. The chips listen to clicked, which setChecked() does not emit, so checking a
    // chip from code does not call setPeriod() a second time.
    const ThemeColors& t = currentTheme();
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_chips = new QButtonGroup(this);
    m_chips->setExclusive(true);
    for (ReportPeriod p : reportPeriods()) {
        auto* chip = new TrButton(periodLabel(p), TrButton::Kind::Outlined, box);
        chip->setObjectName(QStringLiteral("periodChip"));
        chip->setProperty("period", int(p));
        chip->setCheckable(true);
        chip->setChecked(p == m_period);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(QStringLiteral("QPushButton { padding: 6px 14px; border-radius: 16px; border: 1px solid %1;"
                                           " background: %2; color: %3; min-height: 20px; }"
                                           // Not bold when chosen: the chip keeps its width and its text.
                                           "QPushButton:checked { background: %4; color: %5; border-color: %4; }")
                                .arg(cssColor(t.fieldOutline), t.card.name(), t.onSurface.name(),
                                     t.primaryContainer.name(), t.onPrimaryContainer.name()));
        connect(chip, &QPushButton::clicked, this, [this, p] { setPeriod(p); });
        m_chips->addButton(chip, int(p));
        row->addWidget(chip);
    }
    m_customBox = new QWidget(box);
    auto* custom = new QHBoxLayout(m_customBox);
    custom->setContentsMargins(6, 0, 0, 0);
    custom->setSpacing(6);
    const auto dateField = [&](const QString& name, QDate value) {
        auto* e = new QDateEdit(value, m_customBox);
        e->setObjectName(name);
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd MMM yyyy"));
        e->setMinimumHeight(34);
        // Connected after the field has its starting value, so building the fields starts no
        // query. The handler reads both fields whichever one changed, so it relies on m_from and
        // m_to both being set before a date can change.
        connect(e, &QDateEdit::dateChanged, this, [this] {
            m_customFrom = m_from->date();
            m_customTo = m_to->date();
            rerun();
        });
        return e;
    };
    m_from = dateField(QStringLiteral("customFrom"), m_customFrom);
    m_to = dateField(QStringLiteral("customTo"), m_customTo);
    custom->addWidget(m_from);
    custom->addWidget(new QLabel(QStringLiteral("–"), m_customBox));
    custom->addWidget(m_to);
    // Hidden at the start because the first period is not Custom; from then on setPeriod()
    // decides.
    m_customBox->setVisible(false);
    row->addWidget(m_customBox);
    row->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("periodChips"));
    scroll->setWidget(box);
    // The box stretches to the width of the bar, and when the chips need more than that they can
    // be scrolled sideways within the fixed height.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedHeight(48);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(AuthCard::scrollStyle());
    return scroll;
}

// The one way to change the period, for chips and callers alike, so the checked chip, the date
// fields and the query stay in step. Choosing the period already shown still runs the query again,
// which brings in sales made since.
void ReportsScreen::setPeriod(ReportPeriod period)
{
    m_period = period;
    if (QAbstractButton* b = m_chips->button(int(period)))
        b->setChecked(true);
    m_customBox->setVisible(period == ReportPeriod::Custom);
    rerun();
}

void ReportsScreen::setCustomRange(QDate from, QDate to)
{
    // Without the blockers, setting the first field would run a query for the new start with the
    // old end, and the second would run another. As the handler is silenced, the two members are
    // set by hand below, and setPeriod() then runs a single query for the full range.
    const QSignalBlocker a(m_from), b(m_to);
    m_from->setDate(from);
    m_to->setDate(to);
    m_customFrom = from;
    m_customTo = to;
    setPeriod(ReportPeriod::Custom);
}

QString ReportsScreen::periodText() const
{
    // Gives the English label even when the screen shows another language. The CSV, the file names
    // and the print job's title use it; reportPdf() translates the label itself.
    return m_period == ReportPeriod::Custom ? customLabel(m_customFrom, m_customTo) : periodLabel(m_period);
}

void ReportsScreen::rerun()
{
    // The bounds are worked out by each run from the store's clock, so a screen left open
    // past midnight reads the new day on its next run.
    const ReportPeriod period = m_period;
    // Copied into locals because the query runs away from the window's thread: it must not read
    // members that a click may be changing at that moment. A run that has started keeps the period
    // it was started with.
    const QDate from = m_customFrom, to = m_customTo;
    m_view->setAsyncQuery(
        DbView::onWorker([period, from, to](AppDb& db) { return QVariant(loadPeriod(db, period, from, to)); }));
}

void ReportsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Opened as a page from "More", the page's own bar already carries the title.
    bool underPageBar = false;
    // Walks all the ancestors at each show rather than once in the constructor, since the screen
    // may be placed under a page after it was made.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        underPageBar |= qobject_cast<SectionPage*>(w) != nullptr;
    m_title->setVisible(!underPageBar);
}

void ReportsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The page is refreshed only when the width crosses the limit, for example from 690 to 710,
    // and not at every step of a drag. A count of 0 means that no size has been seen yet, so there
    // is no layout to correct.
    const int columns = window()->width() > kThreeColumns ? 3 : 2;
    if (m_columns != 0 && columns != m_columns && m_view->hasValue())
        m_view->refresh();
    m_columns = columns;
}

// Makes a complete new page for each answer and returns it without a parent. m_inventoryBox and
// m_lowBox are pointed at the new page's empty boxes, so later stock figures go to this page and
// not to the one it replaces.
QWidget* ReportsScreen::build(const QVariantMap& data)
{
    const ThemeColors& t = currentTheme();
    const QColor green(0xFF16A34A), red(0xFFDC2626), orange(0xFFEA580C);
    const QString currency = m_session.currency();
    const auto cur = [&](double amount) -> QString { return isolate(currency + u' ' + money(amount)); };
    const QVariantMap report = data.value(QStringLiteral("report")).toMap();
    // Worked out again here, from the window's width and not the screen's, because an answer can
    // arrive without any resize before it. The stats grid and the rows of action buttons both
    // follow this count.
    m_columns = window()->width() > kThreeColumns ? 3 : 2;

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(AuthCard::scrollStyle());
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 4, 0, 18);
    col->setSpacing(8);

    // Kept in a variable because it also picks the colour: a net of exactly 0 is green, and only a
    // loss is red.
    const double net = num(report, "net_profit");
    QList<QWidget*> stats{
        new Stat(QStringLiteral("Sales (")
                     + isolate(QString::number(report.value(QStringLiteral("count")).toLongLong()))
                     + QStringLiteral(" bills)"),
                 cur(num(report, "sales"))),
        new Stat(QStringLiteral("Gross profit"), cur(num(report, "gross_profit")), green),
        new Stat(QStringLiteral("Expenses"), cur(num(report, "expenses")), red),
        new Stat(QStringLiteral("Net profit"), cur(net), net >= 0 ? green : red),
        new Stat(QStringLiteral("Discounts given"), cur(num(report, "discount"))),
        new Stat(QStringLiteral("Sold on credit"), cur(num(report, "credit")), orange),
    };
    // Tax and returns get a tile only when there is something to show, so the grid holds six to
    // eight tiles.
    if (num(report, "tax") > 0)
        stats << new Stat(m_session.taxName() + QStringLiteral(" collected"), cur(num(report, "tax")));
    if (isPositiveAmount(num(report, "returns")))
        stats << new Stat(QStringLiteral("Returned (already deducted)"), cur(num(report, "returns")), orange);
    auto* grid = new StatGrid(stats, m_columns, content);
    grid->setObjectName(QStringLiteral("reportStats"));
    col->addWidget(grid);

    const QList<QVariant> cashiers = report.value(QStringLiteral("by_cashier")).toList();
    // A single cashier's total would only repeat the sales figure, so the section needs two names
    // or a shop with staff. With staff and no sales the heading still shows, with no lines under
    // it.
    if (cashiers.size() >= 2 || m_session.hasStaff()) {
        col->addWidget(heading(QStringLiteral("Sales by cashier"), content));
        for (const QVariant& v : cashiers) {
            const QVariantMap c = v.toMap();
            QString name = c.value(QStringLiteral("cashier")).toString();
            // "Owner" is a fixed word in the data and is translated for display; other names are
            // shown exactly as stored.
            if (name == QStringLiteral("Owner"))
                name = tovik::tr(name);
            col->addWidget(entry(QStringLiteral("person"), name,
                                 tovik::tr(isolate(QString::number(qint64(num(c, "n")))) + QStringLiteral(" bills")),
                                 cur(num(c, "total")), std::nullopt, content));
        }
        col->addWidget(divider(content));
    }

    // Only holds the place, so that the inventory keeps its position above the best sellers
    // however late its figures come.
    m_inventoryBox = new QWidget(content);
    col->addWidget(m_inventoryBox);

    col->addWidget(heading(QStringLiteral("Top selling products"), content));
    const QList<QVariant> top = report.value(QStringLiteral("top")).toList();
    if (top.isEmpty()) {
        auto* none = new Text(QStringLiteral("No sales in this period"), content);
        none->setObjectName(QStringLiteral("noTop"));
        none->setProperty("role", QStringLiteral("muted"));
        col->addWidget(none);
    }
    for (const QVariant& v : top) {
        const QVariantMap r = v.toMap();
        const QString sub = tovik::tr(QStringLiteral("Qty ") + isolate(qtyText(num(r, "qty"))))
                            + QStringLiteral("  •  ")
                            + tovik::tr(QStringLiteral("Profit ") + isolate(money(num(r, "profit"))));
        col->addWidget(
            entry({}, r.value(QStringLiteral("name")).toString(), sub, cur(num(r, "revenue")), std::nullopt, content));
    }

    col->addWidget(divider(content));
    m_lowBox = new QWidget(content);
    col->addWidget(m_lowBox);

    auto* actions = new QWidget(content);
    auto* buttons = new QGridLayout(actions);
    buttons->setContentsMargins(0, 12, 0, 0);
    buttons->setSpacing(10);
    // One table row for each button, in display order. The first is the filled one, and its icon
    // takes the colour meant for that background.
    const struct {
        const char* label;
        const char* icon;
        const char* name;
        void (ReportsScreen::*run)();
    } kActions[] = {
        {"Copy report as CSV", "content_copy", "copyCsvButton", &ReportsScreen::copyCsv},
        {"Save as CSV", "table_view", "saveCsvButton", &ReportsScreen::saveCsv},
        {"Save as PDF", "picture_as_pdf", "savePdfButton", &ReportsScreen::savePdf},
        {"Print", "print", "printButton", &ReportsScreen::print},
    };
    // On a wide window all four buttons share one row. Otherwise there are two to a row: the third
    // has i = 2, so 2 / 2 = 1 and 2 % 2 = 0 put it at the start of the second row.
    const int perRow = m_columns == 3 ? 4 : 2;
    int i = 0;
    for (const auto& a : kActions) {
        auto* b = new TrButton(QString::fromLatin1(a.label), i == 0 ? TrButton::Kind::Filled : TrButton::Kind::Outlined,
                               actions);
        b->setObjectName(QString::fromLatin1(a.name));
        b->setIcon(materialIcon(QString::fromLatin1(a.icon), i == 0 ? t.onPrimary : t.primary, 20));
        b->setMinimumHeight(44);
        connect(b, &QPushButton::clicked, this, a.run);
        buttons->addWidget(b, i / perRow, i % perRow);
        ++i;
    }
    col->addWidget(actions);
    col->addStretch(1);
    scroll->setWidget(content);
    // Must come after both boxes are made. If the stock figures are already in, they appear at
    // once on the new page; if not, the sections get their dashes, and the view's updated signal
    // fills them later.
    applyStock();
    return scroll;
}

namespace {

// A fresh column in `box`, its old content gone.
QVBoxLayout* emptied(QWidget* box)
{
    // Direct children only: deleting each one takes its own children with it, and a list that also
    // held those would delete them twice.
    qDeleteAll(box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    // A widget accepts a new layout only once the old one is gone, so this has to come before the
    // QVBoxLayout below.
    delete box->layout();
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    return col;
}

} // namespace

// Redraws both stock sections from whatever m_stockView holds now. It can run any number of times
// on one page, because emptied() clears each box first.
void ReportsScreen::applyStock()
{
    // The boxes are QPointers: null before the first page is built, and null again once a page is
    // destroyed. Nothing is lost by returning here, as the next build() calls this again.
    if (!m_inventoryBox || !m_lowBox)
        return;
    const bool ready = m_stockView->hasValue();
    const QVariantMap data = m_stockView->value().toMap();
    const QVariantMap stock = data.value(QStringLiteral("stock")).toMap();
    const QString currency = m_session.currency();
    // Until the stock figures arrive their sections show a dash.
    const auto cur = [&](double amount) -> QString {
        return ready ? isolate(currency + u' ' + money(amount)) : QStringLiteral("–");
    };

    QVBoxLayout* inv = emptied(m_inventoryBox);
    inv->addWidget(heading(QStringLiteral("Inventory"), m_inventoryBox));
    inv->addWidget(entry({}, tovik::tr(QStringLiteral("Stock value at cost")), {}, cur(num(stock, "cost")),
                         std::nullopt, m_inventoryBox));
    inv->addWidget(entry({}, tovik::tr(QStringLiteral("Stock value at sale price")), {}, cur(num(stock, "retail")),
                         std::nullopt, m_inventoryBox));
    inv->addWidget(divider(m_inventoryBox));

    QVBoxLayout* lowCol = emptied(m_lowBox);
    const QList<QVariant> low = data.value(QStringLiteral("low")).toList();
    // The count appears only once the figures are in, so "Low stock (0)" says that nothing is low,
    // while a plain "Low stock" says that it is not known yet.
    lowCol->addWidget(heading(ready ? QStringLiteral("Low stock (") + isolate(QString::number(low.size())) + u')'
                                    : QStringLiteral("Low stock"),
                              m_lowBox));
    for (const QVariant& v : low) {
        const QVariantMap p = v.toMap();
        const QString unit = p.value(QStringLiteral("unit")).toString();
        // A product without a unit shows its bare quantity, with no space left after it.
        lowCol->addWidget(entry({}, p.value(QStringLiteral("name")).toString(), {},
                                isolate(qtyText(num(p, "qty")) + (unit.isEmpty() ? QString() : u' ' + unit)),
                                QColor(0xFFDC2626), m_lowBox));
    }
}

QString ReportsScreen::csvText() const
{
    // An empty text means that the figures have not arrived; copyCsv() and saveCsv() then return
    // without a message. Only the period's report goes into the CSV, so it does not wait for the
    // stock view.
    if (!m_view->hasValue())
        return {};
    return reportCsv(periodText(), m_view->value().toMap().value(QStringLiteral("report")).toMap());
}

void ReportsScreen::copyCsv()
{
    const QString text = csvText();
    if (text.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(text);
    toast(this, QStringLiteral("Copied. Paste into Excel or a message."));
}

QString ReportsScreen::askPath(const QString& title, const QString& suggested, const QString& filter)
{
    // The exchange hands out the preset path and clears it in one step, so it answers one question
    // and the next one opens the dialog. A cancelled dialog gives an empty path, which the callers
    // take as a wish not to save.
    if (!g_nextSavePath.isEmpty())
        return std::exchange(g_nextSavePath, QString());
    return QFileDialog::getSaveFileName(this, tovik::tr(title), suggested, filter);
}

namespace {

// Written whole or not at all: a failed save never leaves half a file behind.
bool writeFile(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    // The order matters: commit() is reached only when every byte was accepted, and it alone puts
    // the file in place under its name. On any earlier failure the QSaveFile is destroyed
    // uncommitted, and a file already at that path stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

QString fileStem(const QString& period)
{
    // Turns a period's text into a file name: "Last Week" would give "report-last-week". The
    // caller adds the extension.
    QString s = period;
    s.replace(u' ', u'-');
    return QStringLiteral("report-") + s.toLower();
}

} // namespace

void ReportsScreen::saveCsv()
{
    // The text is taken before the question is asked, so the file holds the figures shown when the
    // button was pressed, even if a new answer arrives while the dialog is open.
    const QString text = csvText();
    if (text.isEmpty())
        return;
    const QString path = askPath(QStringLiteral("Save as CSV"), fileStem(periodText()) + QStringLiteral(".csv"),
                                 QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty())
        return;
    // The byte-order mark makes a spreadsheet read the file as UTF-8, so Urdu names show.
    QString error;
    if (writeFile(path, QByteArray("\xEF\xBB\xBF") + text.toUtf8(), &error))
        toast(this, QStringLiteral("Saved ") + isolate(QFileInfo(path).fileName()));
    else
        toast(this, QStringLiteral("Could not save the file: ") + isolate(error));
}

QByteArray ReportsScreen::reportPdf() const
{
    // Unlike the CSV, the PDF is given the stock figures as well, so both views must have
    // answered. Until then the result is empty, and savePdf() and print() tell the user to try
    // again.
    if (!m_view->hasValue() || !m_stockView->hasValue())
        return {};
    const QString period =
        m_period == ReportPeriod::Custom ? customLabel(m_customFrom, m_customTo) : tovik::tr(periodLabel(m_period));
    QVariantMap data = m_view->value().toMap();
    // Joins the two answers into one record with the same keys that load() gives.
    data.insert(m_stockView->value().toMap());
    return buildReportPdf(m_session, period, data);
}

void ReportsScreen::savePdf()
{
    // Laid out before the path is asked for, so the user is not made to choose a file while there
    // is nothing to save.
    const QByteArray pdf = reportPdf();
    if (pdf.isEmpty()) {
        toast(this, QStringLiteral("The figures are still loading. Try again in a moment."));
        return;
    }
    const QString path = askPath(QStringLiteral("Save as PDF"), fileStem(periodText()) + QStringLiteral(".pdf"),
                                 QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    QString error;
    if (writeFile(path, pdf, &error))
        toast(this, QStringLiteral("Saved ") + isolate(QFileInfo(path).fileName()));
    else
        toast(this, QStringLiteral("Could not save the file: ") + isolate(error));
}

void ReportsScreen::print()
{
    const QByteArray pdf = reportPdf();
    if (pdf.isEmpty()) {
        toast(this, QStringLiteral("The figures are still loading. Try again in a moment."));
        return;
    }
    // An empty result means that there is no error to report; nothing is shown on this screen in
    // that case.
    const QString error = printPdf(m_session, pdf, QStringLiteral("Report ") + periodText());
    if (!error.isEmpty())
        toast(this, error);
}

} // namespace tovik
