/*
 * Builds the dashboard from two database reads that run apart. The day's and week's figures
 * rebuild the whole page through build; the stock figures fill three tiles of that page through
 * applyStock. Either read may finish first, so build ends by calling applyStock, and applyStock
 * does nothing until the tiles exist. A timer asks for both again at midnight, and each resize
 * picks the wide or the narrow arrangement.
 */
#include "screens/dashboard_screen/dashboard_screen.h"

#include "core/db/app_db.h"
#include "core/format/compact_number.h"
#include "core/format/date_format.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "core/receipt/report_period.h"
#include "core/session/session.h"
#include "root/app_context.h"
#include "screens/dashboard_screen/kpi_tile.h"
#include "screens/dashboard_screen/week_chart.h"
#include "screens/home_screen/banner.h"
#include "screens/home_screen/quick_actions.h"
#include "screens/home_screen/top_row.h"
#include "screens/reports_screen/report_loader.h"
#include "screens/sync_badge/sync_badge.h"
#include "screens/ui/auth_card.h"
#include "screens/ui/db_view.h"
#include "screens/ui/dot.h"
#include "screens/ui/panel.h"
#include "screens/ui/text.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tovik {
namespace {

double num(const QVariantMap& m, const char* key) { return num0(m.value(QString::fromLatin1(key))); }

} // namespace

// The result is the English source text, which build passes on for translation. The small hours
// count as morning: 2 gives "Good morning".
QString DashboardScreen::greeting(int hour)
{
    if (hour < 12)
        return QStringLiteral("Good morning");
    if (hour >= 17)
        return QStringLiteral("Good evening");
    return QStringLiteral("Good afternoon");
}

QVariantMap DashboardScreen::loadFigures(AppDb& db)
{
    // One reading of the clock sets the bounds of both reports, so a midnight that passes between
    // the queries cannot put them on different days.
    const qint64 now = db._now();
    const DayRange today = dayRange(now);
    const PeriodBounds week = periodBounds(ReportPeriod::Week, now);
    QVariantMap out;
    out.insert(QStringLiteral("now"), now);
    out.insert(QStringLiteral("today"), db.report(today.start, today.end));
    QList<QVariant> series;
    // The days become maps because the whole record travels as a QVariant; build reads them back
    // by the same three keys.
    for (const AppDb::DayFigures& d : db.dailySeries())
        series << QVariantMap{
            {QStringLiteral("day"), d.day}, {QStringLiteral("sales"), d.sales}, {QStringLiteral("profit"), d.profit}};
    out.insert(QStringLiteral("week"), series);
    out.insert(QStringLiteral("weekReport"), db.report(week.start, week.end));
    return out;
}

QVariantMap DashboardScreen::loadStock(AppDb& db)
{
    // These keys and those of loadFigures do not overlap, so load can join the two maps without
    // one hiding the other. lowCount is found by fetching the rows and counting them.
    return {{QStringLiteral("receivable"), db.receivables()},
            {QStringLiteral("stock"), db.stockValue()},
            {QStringLiteral("lowCount"), int(db.products(ProductQuery({}, {}, true, 500)).size())}};
}

QVariantMap DashboardScreen::load(AppDb& db)
{
    QVariantMap out = loadFigures(db);
    out.insert(loadStock(db));
    return out;
}

QList<QVariant> DashboardScreen::topByRevenue(const QList<QVariant>& top)
{
    // Works on a copy, so the caller's list keeps its order. The sort is stable: revenues 100,
    // 300, 300 become 300, 300, 100 with the equal two in the order they came. Eight products are
    // cut to six.
    QList<QVariant> rows = top;
    std::stable_sort(rows.begin(), rows.end(), [](const QVariant& a, const QVariant& b) {
        return num(a.toMap(), "revenue") > num(b.toMap(), "revenue");
    });
    if (rows.size() > 6)
        rows.resize(6);
    return rows;
}

DashboardScreen::DashboardScreen(AppContext& ctx, QWidget* parent)
    : QWidget(parent), m_session(ctx.session()), m_ctx(ctx)
{
    setObjectName(QStringLiteral("DashboardScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(18, 14, 18, 0);
    outer->setSpacing(8);
    auto* header = new QHBoxLayout;
    auto* title = new Text(QStringLiteral("Dashboard"), this);
    title->setProperty("role", QStringLiteral("title"));
    header->addWidget(title, 1);
    auto* badge = new SyncBadge(ctx.sync(), this);
    badge->setObjectName(QStringLiteral("syncBadge"));
    header->addWidget(badge);
    outer->addLayout(header);

    // build ends in applyStock, which uses m_stockView, so the first result must not be delivered
    // before the constructor has made that view too. The loader is given just the database and
    // touches no widget, because it runs on a worker.
    m_view = new DbView(
        m_session, DbView::onWorker([](AppDb& db) { return QVariant(loadFigures(db)); }),
        [this](const QVariant& v) { return build(v.toMap()); }, this);
    m_view->setObjectName(QStringLiteral("dashboardView"));
    outer->addWidget(m_view, 1);
    m_stockView = new DbView(m_session, DbView::onWorker([](AppDb& db) { return QVariant(loadStock(db)); }), {}, this);
    m_stockView->setObjectName(QStringLiteral("dashboardStockView"));
    // This view shows nothing and takes no height; it is there to read the stock figures and to
    // signal when they change.
    m_stockView->setFixedHeight(0);
    connect(m_stockView, &DbView::updated, this, &DashboardScreen::applyStock);
    outer->addWidget(m_stockView);

    m_midnight = new QTimer(this);
    // Fires once and is armed again by its own handler, because the way to the next midnight is
    // not the same length each day when clocks change.
    m_midnight->setSingleShot(true);
    connect(m_midnight, &QTimer::timeout, this, [this] {
        m_view->refresh();
        m_stockView->refresh();
        scheduleMidnight();
    });
    scheduleMidnight();
}

void DashboardScreen::scheduleMidnight()
{
    // "Today" is the day the figures were asked for; at the next local midnight they are
    // asked again, so a dashboard left open overnight does not show yesterday as today.
    const QDateTime now = QDateTime::currentDateTime();
    // The extra half second makes the timer fire just after midnight, not just before it: at
    // 23:59:30 it is set to 30500 ms. startOfDay also copes with a day whose first hour is
    // skipped.
    const qint64 ms = now.msecsTo(now.date().addDays(1).startOfDay()) + 500;
    // At least one second keeps the timer from firing in a tight loop; at most 25 hours, 90000000
    // ms, covers the day on which clocks go back and fits an int.
    m_midnight->start(int(std::clamp<qint64>(ms, 1000, 24LL * 3600 * 1000 + 3600 * 1000)));
}

// Runs anew for each result of the main view and makes the whole page, so m_kpis, m_panels and
// m_stockTiles are pointed at the new widgets every time.
QWidget* DashboardScreen::build(const QVariantMap& data)
{
    const QString currency = m_session.currency();
    const auto cur = [&](const QString& amount) -> QString { return currency + u' ' + amount; };
    const QVariantMap today = data.value(QStringLiteral("today")).toMap();
    const QVariantMap weekReport = data.value(QStringLiteral("weekReport")).toMap();
    // The greeting goes by the moment the figures were read for, not by the clock at the time of
    // painting, so both speak of the same day.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(data.value(QStringLiteral("now")).toLongLong());

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(AuthCard::scrollStyle());
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 4, 0, 18);
    col->setSpacing(14);

    const QString name = m_session.user().value(QStringLiteral("name")).toString();
    const QString greet = greeting(now.time().hour());
    // Without a name the greeting stands alone, with no comma after it.
    const QString hello = tovik::tr(name.isEmpty() ? greet : greet + QStringLiteral(", ") + isolate(name));
    col->addWidget(new Banner(hello, isolate(m_session.shopName()), isolate(cur(money(num(today, "sales")))),
                              int(num(today, "count")), isolate(cur(money(num(today, "net_profit")))), content));
    col->addWidget(new QuickActions(content));

    // The three stock tiles start empty, as their figures belong to the other view; applyStock at
    // the end gives them a value or a dash.
    auto* owe =
        new KpiTile(QStringLiteral("account_balance"), QStringLiteral("Customers owe"), QString(), QColor(0xFFEC4899));
    auto* low =
        new KpiTile(QStringLiteral("warning"), QStringLiteral("Low stock items"), QString(), QColor(0xFFF97316));
    auto* stockTile =
        new KpiTile(QStringLiteral("inventory_2"), QStringLiteral("Stock value"), QString(), QColor(0xFF6366F1));
    const QList<KpiTile*> tiles{new KpiTile(QStringLiteral("trending_up"), QStringLiteral("Profit today"),
                                            isolate(cur(isolate(compactNumber(num(today, "net_profit"))))),
                                            QColor(0xFF22C55E)),
                                owe, low, stockTile};
    // applyStock finds the tiles by position, so this order must match its indexes 0, 1 and 2. The
    // profit tile is left out because its figure is already in this data.
    m_stockTiles = {owe, low, stockTile};
    m_kpis = new KpiGrid(tiles, content);
    m_kpis->setObjectName(QStringLiteral("kpiGrid"));
    col->addWidget(m_kpis);

    QList<WeekDay> days;
    for (const QVariant& v : data.value(QStringLiteral("week")).toList()) {
        const QVariantMap d = v.toMap();
        days << WeekDay{d.value(QStringLiteral("day")).toDate(), num(d, "sales"), num(d, "profit")};
    }
    auto* legend = new QWidget;
    auto* legendRow = new QHBoxLayout(legend);
    legendRow->setContentsMargins(0, 0, 0, 0);
    legendRow->setSpacing(12);
    legendRow->addWidget(new Dot(QColor(0xFF6366F1), QStringLiteral("Sales"), legend));
    legendRow->addWidget(new Dot(QColor(0xFF22C55E), QStringLiteral("Profit"), legend));
    // The second argument is true for the first page only; a rebuild after a store write passes
    // false.
    auto* chartPanel = new Panel(QStringLiteral("Last 7 days"), new WeekChart(days, !m_grown), legend, content);
    chartPanel->setObjectName(QStringLiteral("chartPanel"));
    m_grown = true;

    auto* topBox = new QWidget;
    auto* topCol = new QVBoxLayout(topBox);
    topCol->setContentsMargins(0, 0, 0, 0);
    topCol->setSpacing(10);
    const QList<QVariant> top = topByRevenue(weekReport.value(QStringLiteral("top")).toList());
    if (top.isEmpty()) {
        auto* none = new Text(QStringLiteral("No sales yet"), topBox);
        none->setObjectName(QStringLiteral("noSales"));
        none->setProperty("role", QStringLiteral("muted"));
        none->setAlignment(Qt::AlignCenter);
        none->setMinimumHeight(80);
        topCol->addWidget(none);
    }
    // The list is sorted by now, so its first row holds the largest revenue, and each row gets it
    // beside its own figure.
    const double largest = top.isEmpty() ? 0 : num(top.first().toMap(), "revenue");
    for (int i = 0; i < top.size(); ++i) {
        const QVariantMap r = top[i].toMap();
        const double revenue = num(r, "revenue");
        auto* row = new TopRow(i, r.value(QStringLiteral("name")).toString(), revenue, largest,
                               isolate(cur(money(revenue))), topBox);
        row->setObjectName(QStringLiteral("topRow"));
        topCol->addWidget(row);
    }
    topCol->addStretch(1);
    auto* topPanel = new Panel(QStringLiteral("Top products (7 days)"), topBox, nullptr, content);
    topPanel->setObjectName(QStringLiteral("topPanel"));

    // A plain QBoxLayout, because applyWidth turns its direction between a row and a column. In a
    // row the panels share the width 3 to 2: of 500 to share, the chart takes 300.
    m_panels = new QBoxLayout(QBoxLayout::LeftToRight);
    m_panels->setSpacing(14);
    m_panels->addWidget(chartPanel, 3);
    m_panels->addWidget(topPanel, 2);
    col->addLayout(m_panels);
    col->addStretch(1);
    scroll->setWidget(content);
    // A rebuild need not come with a resize, so the new grid and panels are given the width rule
    // here. applyStock then puts stock figures that have already arrived into the new tiles.
    applyWidth();
    applyStock();
    return scroll;
}

void DashboardScreen::applyStock()
{
    // The list is empty before the first build, and a QPointer turns null when its tile is
    // destroyed with an old page.
    if (m_stockTiles.size() != 3 || !m_stockTiles[0] || !m_stockTiles[1] || !m_stockTiles[2])
        return;
    const QString currency = m_session.currency();
    // Without a value the map below is empty and its numbers would read as zero; ready keeps such
    // zeros from being shown as real figures.
    const bool ready = m_stockView->hasValue();
    const QVariantMap data = m_stockView->value().toMap();
    // Until the stock figures arrive their tiles show a dash.
    const auto amount = [&](double v) -> QString {
        return ready ? isolate(currency + u' ' + isolate(compactNumber(v))) : QStringLiteral("–");
    };
    m_stockTiles[0]->setValue(amount(data.value(QStringLiteral("receivable")).toDouble()));
    m_stockTiles[1]->setValue(ready ? QString::number(data.value(QStringLiteral("lowCount")).toInt())
                                    : QStringLiteral("–"));
    // The stock figure is a map of its own, of which the tile shows the cost.
    m_stockTiles[2]->setValue(amount(num(data.value(QStringLiteral("stock")).toMap(), "cost")));
}

void DashboardScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyWidth();
}

void DashboardScreen::applyWidth()
{
    // The rule is about the window, not the room left beside the sidebar.
    const bool wide = window()->width() >= kWideWidth;
    // Both pointers are null until the first build, and a resize can come before that. A window
    // exactly 900 wide counts as wide, one of 899 does not.
    if (m_kpis)
        m_kpis->setWide(wide);
    if (m_panels)
        m_panels->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

} // namespace tovik
