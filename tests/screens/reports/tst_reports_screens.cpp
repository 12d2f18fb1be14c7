// The dashboard and the reports screen over a real store file with the real root window.
#include "core/cart/cart_line.h"
#include "core/receipt/report_csv.h"
#include "print/pdf_submit.h"
#include "print/receipt_print.h"
#include "screens/dashboard_screen/dashboard_screen.h"
#include "screens/dashboard_screen/kpi_tile.h"
#include "screens/dashboard_screen/week_chart.h"
#include "screens/home_screen/nav_to.h"
#include "screens/home_screen/top_row.h"
#include "screens/reports_screen/report_loader.h"
#include "screens/reports_screen/reports_screen.h"
#include "screens/shots.h"
#include "screens/till_fixture.h"
#include "screens/ui/db_view.h"
#include "screens/ui/stat.h"
#include "screens/ui/text.h"
#include "support/cups_queue.h"

#include <QClipboard>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace tovik;
using namespace tovik::test;

namespace {

// Checks the dashboard and the reports screen from the outside: trade is written to a store, the
// window is opened, and labels, CSV, PDF and printed text are compared with sums worked out by
// hand. A test that needs a screen builds a Shop, seeds sales through it, shows the window,
// reaches the screen with waitForScreen() and calls loaded() before reading a figure, because the
// views get their answers asynchronously. Shop's movable clock decides which day a sale falls on.
// The chart's scale and geometry and the greeting are tested as plain functions, with no window.
constexpr int kWide = 1280, kNarrow = 600, kHeight = 720;

// Set by Shop's constructor, so it points at the store of the newest shop. loaded() reads it, and
// so may be called only while that shop is alive.
AppDb* g_store = nullptr; // the store of the shop under test

// A shop whose clock stands at 15:00 today.
struct Shop : Till {
    // The store's clock reads this member on each call, so assigning to it moves the shop in time.
    // It starts at mid-afternoon, which leaves the 11:00 sales of today in the past.
    qint64 now = QDateTime(QDate::currentDate(), QTime(15, 0)).toMSecsSinceEpoch();
    explicit Shop(const QJsonObject& prefs = {}, const QStringList& staff = {}) : Till(staff, prefs)
    {
        // The lambda holds this shop's address, so a Shop has to stay where it was built and must
        // not be copied or moved.
        db().setNowFunction([this] { return now; });
        g_store = &db();
    }
    // Saves a product with its opening stock and hands back the row as the store holds it, not the
    // one built here, so that a CartLine made from it starts from stored values. A tax rate above
    // 0 also marks the product taxable; 0 leaves it untaxed.
    Row product(const QString& name, double price, double cost, double stock, double minStock = 0, double taxRate = 0)
    {
        Row r{{QStringLiteral("id"), newId()},
              {QStringLiteral("name"), name},
              {QStringLiteral("sale_price"), price},
              {QStringLiteral("purchase_price"), cost},
              {QStringLiteral("min_stock"), minStock},
              {QStringLiteral("unit"), QStringLiteral("pcs")},
              {QStringLiteral("tax_rate"), QString::number(taxRate)},
              {QStringLiteral("taxable"), taxRate > 0 ? 1 : 0}};
        // Opening stock goes in as an argument of its own; the row carries only the minimum that
        // low stock is judged against.
        db().saveProduct(r, true, stock);
        return *db().selectOne(QStringLiteral("SELECT * FROM products WHERE id = ?"), {r.value(QStringLiteral("id"))});
    }
    // A cash sale `daysAgo` days before today at 11:00, paid in full.
    Row sell(int daysAgo, const Row& p, double qty, const QString& cashier = {}, double tendered = -1,
             double taxRate = 0)
    {
        // The clock is moved back for the one sale and restored afterwards, so whatever the test
        // writes next is dated today again.
        const qint64 keep = now;
        now = QDateTime(QDate::currentDate().addDays(-daysAgo), QTime(11, 0)).toMSecsSinceEpoch();
        CartLine l = CartLine::fromProduct(p);
        l.qty = qty;
        // A negative `tendered`, the default, means the exact price is paid: 3 at 950 gives 2850.
        const double total = qty * num0(p.value(QStringLiteral("sale_price")));
        const Row sale =
            db().completeSale(cashier, {}, {l}, QStringLiteral("Cash"), false, 0, tendered < 0 ? total : tendered, 0);
        now = keep;
        return sale;
    }
    // A week of trade: more each day, with a few best sellers.
    void fillWeek()
    {
        // Only the last two goods have a minimum, and they open below it (3 of 10 and 2 of 12).
        // They are the two low-stock items that dashboardFigures() expects.
        const QList<Row> goods{
            product(QStringLiteral("Atta 5kg"), 950, 820, 80), product(QStringLiteral("چینی 1 کلو"), 160, 140, 200),
            product(QStringLiteral("Tea 200g"), 420, 330, 60),
            product(QStringLiteral("Cooking oil 1L"), 560, 500, 3, 10), product(QStringLiteral("Soap"), 90, 60, 2, 12)};
        // Oldest day first, one sale per product and day. Quantities cycle through 1 to 4, shifted
        // by day and product: six days ago the five goods sell 1, 2, 3, 4, 1, and today 3, 4, 1,
        // 2, 3.
        for (int d = 6; d >= 0; --d)
            for (int i = 0; i < goods.size(); ++i)
                sell(d, goods[i], 1 + (6 - d + i) % 4);
        // sell() has put the clock back by now, so this expense belongs to today and lowers
        // today's net profit.
        db().addCash(QStringLiteral("expense"), false, QStringLiteral("tea for staff"), 150);
    }
};

// Goes to the named screen and polls for up to five seconds until a visible T is found under the
// root window. Hidden screens of the same type are passed over. Returns null on timeout, so
// callers check the pointer before using it.
template <typename T> T* waitForScreen(Shop& shop, const QString& label)
{
    navTo(label);
    T* screen = nullptr;
    QTest::qWaitFor(
        [&] {
            for (T* s : shop.root->findChildren<T*>())
                if (s->isVisible())
                    screen = s;
            return screen != nullptr;
        },
        5000);
    return screen;
}

// Every view of the screen has shown the answer of its newest run.
bool loaded(QWidget* screen)
{
    // The store's own work is waited out first, and only then are the views polled.
    waitForStoreWork(*g_store);
    return QTest::qWaitFor(
        [screen] {
            // A view counts as done when it has a value and no run in progress. One whose first
            // read failed has no value, so loaded() then gives up after ten seconds and returns
            // false. A screen without any DbView passes at once.
            for (DbView* v : screen->findChildren<DbView*>())
                if (!v->hasValue() || v->isLoading())
                    return false;
            return true;
        },
        10000);
}

// Removes the Unicode isolate marks U+2068 and U+2069, which keep a figure's direction apart from
// the text around it. They are invisible but count as characters, so a comparison with a plain
// literal would fail with them left in.
QString strip(QString s)
{
    s.remove(QChar(0x2068));
    s.remove(QChar(0x2069));
    return s;
}

// Gives the tiles as "label=value" strings, for example "Low stock items=2", so one contains()
// checks a figure together with its name, and the joined list makes a readable failure message.
QStringList kpiValues(QWidget* screen)
{
    QStringList out;
    for (KpiTile* t : screen->findChildren<KpiTile*>())
        out << t->label() + u'=' + strip(t->value());
    return out;
}

// Moves the scroll areas below `w` to their end. findChildren() does not include `w` itself, so
// pass a parent of the area. The maximum is known only after layout, so call this once the content
// is loaded.
void scrollToEnd(QWidget* w)
{
    for (QScrollArea* a : w->findChildren<QScrollArea*>())
        a->verticalScrollBar()->setValue(a->verticalScrollBar()->maximum());
}

// One combination of theme and language for the pictures. `name` serves both as the test row's
// name and as the ending of the picture files.
struct Look {
    const char* name;
    const char* theme;
    const char* lang;
};
// Both themes in both languages, so that dark colours and right-to-left layout are also seen
// together. The row index in screenshots_data() is an index into this array.
const Look kLooks[] = {
    {"en_light", "light", "en"}, {"en_dark", "dark", "en"}, {"ur_light", "light", "ur"}, {"ur_dark", "dark", "ur"}};

// The preferences go to Shop's constructor, so theme and language are in place before the window
// is shown.
QJsonObject prefsOf(const Look& l)
{
    return {{QStringLiteral("theme"), QString::fromLatin1(l.theme)},
            {QStringLiteral("lang"), QString::fromLatin1(l.lang)}};
}

} // namespace

// Qt Test runs the private slots as tests. Where a slot has a partner ending in _data, the partner
// fills the table first and the test then runs once per row.
class TestReportsScreens : public QObject {
    Q_OBJECT

private slots:
    void chartScale_data()
    {
        QTest::addColumn<double>("largest");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("top");
        // With nothing above zero there is no size to take a step from, so the scale falls back to
        // 0 to 100. The row with only losses expects the same.
        QTest::newRow("nothing sold") << 0.0 << 100.0 << 100.0;
        QTest::newRow("only losses") << -40.0 << 100.0 << 100.0;
        // The step is the power of ten at or below the largest value, and the top is the first
        // multiple of it that reaches that value: 0.37 gives steps of 0.1 and a top of 0.4, while
        // 0.5 is already a multiple and stays.
        QTest::newRow("below one") << 0.5 << 0.1 << 0.5;
        QTest::newRow("below one, not a step") << 0.37 << 0.1 << 0.4;
        // 0.3 and 0.1 have no exact binary form, so their quotient is not exactly 3. Rounding up
        // must still stop at 0.3 and not add a step to 0.4.
        QTest::newRow("binary noise") << 0.3 << 0.1 << 0.3;
        QTest::newRow("a power of ten") << 100.0 << 100.0 << 100.0;
        // 4320 lies between 1000 and 10000, so the step is 1000 and five steps cover it. In the
        // same way 12345 needs two steps of 10000.
        QTest::newRow("4,320") << 4320.0 << 1000.0 << 5000.0;
        QTest::newRow("12,345") << 12345.0 << 10000.0 << 20000.0;
    }
    void chartScale()
    {
        QFETCH(double, largest);
        QFETCH(double, step);
        QFETCH(double, top);
        const WeekPainter::Scale s = WeekPainter::scale(largest);
        // Compared with a tolerance because 3 × 0.1 is not exactly 0.3. qFuzzyCompare() is unfit
        // for comparing with zero, so a new row should expect a step and top other than 0.
        QVERIFY2(qFuzzyCompare(s.step, step), qPrintable(QString::number(s.step)));
        QVERIFY2(qFuzzyCompare(s.top, top), qPrintable(QString::number(s.top)));
    }

    // A read that fails on the worker says so on screen instead of spinning for ever.
    void failedReadIsShown()
    {
        Shop shop;
        // The column does not exist, so the query fails inside the worker's function and the error
        // has to travel back to the view.
        DbView view(*shop.session, DbView::onWorker([](AppDb& db) -> QVariant {
            return QVariant::fromValue(db.select(QStringLiteral("SELECT no_such_column FROM sales")));
        }));
        // Attached before the view is shown, so a failure is recorded from the start.
        QSignalSpy failed(&view, &DbView::failed);
        view.show();
        QVERIFY(failed.wait(5000));
        QVERIFY(!view.hasValue());
        // With no value there is no content to show, so the Text found here is the message.
        QVERIFY(view.findChild<Text*>());
    }

    void chartScaleTakesProfitsIn()
    {
        // The second day's profit of 700 is larger than both days' sales. A scale taken from sales
        // alone would stop at 300 and the profit would run off the chart.
        const QList<WeekDay> days{{QDate(2026, 12, 18), 300, 50}, {QDate(2026, 12, 19), 200, 700}};
        QCOMPARE(WeekPainter::scale(days).top, 700.0);
        // The width is written as 46 + 700 because 46 is kept free at the left: the remaining 700
        // split into seven slots of 100, and the first centre is 46 + 50 = 96. Of the height of
        // 230, 26 lie under the baseline at 204 and 14 above bars of the full 190.
        const WeekPainter::Geometry g = WeekPainter::geometry(QSizeF(46 + 700, 230), 7);
        QCOMPARE(g.slot, 100.0);
        QCOMPARE(g.barWidth, 38.0);
        QCOMPARE(g.centre(0), 96.0);
        QCOMPARE(g.baseline, 204.0);
        QCOMPARE(g.height, 190.0);
    }

    // The rows sit on both sides of the changes at 12 and 17. Only the hour is passed, so "11:59"
    // is simply hour 11.
    void greeting_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<QString>("text");
        QTest::newRow("midnight") << 0 << "Good morning";
        QTest::newRow("11:59") << 11 << "Good morning";
        QTest::newRow("12:00") << 12 << "Good afternoon";
        QTest::newRow("16:59") << 16 << "Good afternoon";
        QTest::newRow("17:00") << 17 << "Good evening";
        QTest::newRow("23:00") << 23 << "Good evening";
    }
    void greeting()
    {
        QFETCH(int, hour);
        QFETCH(QString, text);
        QCOMPARE(DashboardScreen::greeting(hour), text);
    }

    // Eight products sold this week: the dashboard shows six by revenue, the reports screen all
    // eight in the store's order.
    void topListsOfTheWeek()
    {
        Shop shop;
        // Days 0 to 6 before today are used, with the eighth product on today again, so all eight
        // fall within the seven days that end today.
        for (int i = 0; i < 8; ++i)
            shop.sell(i % 7, shop.product(QStringLiteral("P%1").arg(i), 10 * (i + 1), 1, 100), 8 - i);
        shop.show(kWide, kHeight);
        auto* dash = waitForScreen<DashboardScreen>(shop, QStringLiteral("Dashboard"));
        QVERIFY(dash);
        QVERIFY(loaded(dash));
        const QList<TopRow*> rows = dash->findChildren<TopRow*>();
        QCOMPARE(rows.size(), 6);
        // Revenue: P4 5*4*... qty (8-i) at 10(i+1): 80,140,180,200,200,180,140,80.
        const QList<QVariant> top = dash->view()
                                        ->value()
                                        .toMap()
                                        .value(QStringLiteral("weekReport"))
                                        .toMap()
                                        .value(QStringLiteral("top"))
                                        .toList();
        // The store's answer keeps all eight products; the cut to six is made by topByRevenue()
        // for the dashboard. The two products at 80 are the ones that drop out.
        QCOMPARE(top.size(), 8);
        const QList<QVariant> six = DashboardScreen::topByRevenue(top);
        QCOMPARE(six.size(), 6);
        // Neighbours may be equal, as the revenues come in pairs (200, 200, 180, 180, 140, 140),
        // so the order is checked with >= and not with >.
        for (int i = 1; i < six.size(); ++i)
            QVERIFY(num0(six[i - 1].toMap().value(QStringLiteral("revenue")))
                    >= num0(six[i].toMap().value(QStringLiteral("revenue"))));
        QCOMPARE(num0(six.first().toMap().value(QStringLiteral("revenue"))), 200.0);

        auto* reports = waitForScreen<ReportsScreen>(shop, QStringLiteral("Reports"));
        QVERIFY(reports);
        // The screen opens on today, so the week has to be chosen before its eight products can be
        // counted.
        reports->setPeriod(ReportPeriod::Week);
        QVERIFY(loaded(reports));
        // The first 8 are the lines before the products: six of period and totals, a blank one and
        // the column headings. The other 8 are one line per product.
        QCOMPARE(reports->csvText().count(u'\n'), 8 + 8);
        // P0 sold 8 at 10 with a cost of 1 each: revenue 80, profit 80 - 8 = 72.
        QVERIFY(reports->csvText().contains(QStringLiteral("\"P0\",8.0,80.0,72.0\n")));
    }

    void dashboardFigures()
    {
        Shop shop;
        shop.fillWeek();
        shop.show(kWide, kHeight);
        auto* dash = waitForScreen<DashboardScreen>(shop, QStringLiteral("Dashboard"));
        QVERIFY(dash);
        QVERIFY(loaded(dash));
        const auto* chart = dash->findChild<WeekChart*>();
        QVERIFY(chart);
        // Seven days with today last, including days without sales if there are any, so the index
        // tells the day.
        QCOMPARE(chart->days().size(), 7);
        QCOMPARE(chart->days().last().day, QDate::currentDate());
        QCOMPARE(chart->layoutDirection(), Qt::LeftToRight);
        // Today: Atta 3, sugar 4 (640), tea 1, oil 2, soap 3; net profit after the 150 of tea.
        const QStringList kpis = kpiValues(dash);
        QVERIFY2(kpis.contains(QStringLiteral("Low stock items=2")), qPrintable(kpis.join(u',')));
        QCOMPARE(dash->findChild<KpiGrid*>()->wide(), true);
        // The chart's progress changes over time, so its end value is polled for and not read
        // once.
        QTRY_VERIFY_WITH_TIMEOUT(chart->progress() == 1.0, 3000);

        // A sale elsewhere refreshes the dashboard without a call between screens.
        const int before = dash->view()->generation();
        // The view's generation is noted before this line; read afterwards, it might already
        // include the refresh and the wait would never end. Five sales of today come from
        // fillWeek(), and this one makes the 6 checked below.
        shop.sell(0, shop.product(QStringLiteral("Late item"), 10, 5, 10), 1);
        QTRY_VERIFY_WITH_TIMEOUT(dash->view()->generation() > before, 5000);
        // A higher generation alone is not taken as proof that the new figures are there; loaded()
        // waits until the views are idle again.
        QVERIFY(loaded(dash));
        QCOMPARE(dash->view()
                     ->value()
                     .toMap()
                     .value(QStringLiteral("today"))
                     .toMap()
                     .value(QStringLiteral("count"))
                     .toLongLong(),
                 6);
    }

    void emptyShopDashboard_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("en") << "en";
        QTest::newRow("ur") << "ur";
    }
    void emptyShopDashboard()
    {
        QFETCH(QString, lang);
        Shop shop({{QStringLiteral("lang"), lang}});
        shop.show(kNarrow, kHeight);
        auto* dash = waitForScreen<DashboardScreen>(shop, QStringLiteral("Dashboard"));
        QVERIFY(dash);
        QVERIFY(loaded(dash));
        QVERIFY(dash->findChild<Text*>(QStringLiteral("noSales")));
        QCOMPARE(dash->findChild<KpiGrid*>()->wide(), false);
        // All the days are zero, so the scale is the 0 to 100 of an empty chart.
        QCOMPARE(WeekPainter::scale(dash->findChild<WeekChart*>()->days()).top, 100.0);
        // The page follows the language; time on the chart runs left to right in both.
        QCOMPARE(dash->layoutDirection(), lang == QStringLiteral("ur") ? Qt::RightToLeft : Qt::LeftToRight);
        QCOMPARE(dash->findChild<WeekChart*>()->layoutDirection(), Qt::LeftToRight);
        // The same English label is expected in the Urdu row as well, so kpiValues() can be
        // compared without regard to the display language.
        const QStringList kpis = kpiValues(dash);
        QVERIFY2(kpis.contains(QStringLiteral("Profit today=PKR 0")), qPrintable(kpis.join(u',')));
    }

    // "Today" is the day of the run, not of the screen's building: after midnight the next
    // run reads the new day.
    void dayTurnsAtMidnight()
    {
        Shop shop;
        const QDate day = QDate::currentDate();
        // Half an hour before midnight. The sale is completed directly and not through sell(),
        // which would date it 11:00.
        shop.now = QDateTime(day, QTime(23, 30)).toMSecsSinceEpoch();
        CartLine l = CartLine::fromProduct(shop.product(QStringLiteral("Late tea"), 100, 60, 10));
        shop.db().completeSale({}, {}, {l}, QStringLiteral("Cash"), false, 0, 100, 0);
        shop.show(kWide, kHeight);
        auto* dash = waitForScreen<DashboardScreen>(shop, QStringLiteral("Dashboard"));
        QVERIFY(dash);
        QVERIFY(loaded(dash));
        // Reads the view's value anew on each call, so the same lambda serves before and after the
        // refresh.
        const auto today = [&] { return dash->view()->value().toMap().value(QStringLiteral("today")).toMap(); };
        QCOMPARE(today().value(QStringLiteral("count")).toLongLong(), 1);
        // Moving the clock writes nothing to the store, so the view is told to run again by hand.
        shop.now = QDateTime(day.addDays(1), QTime(0, 1)).toMSecsSinceEpoch();
        dash->view()->refresh();
        QVERIFY(loaded(dash));
        QCOMPARE(today().value(QStringLiteral("count")).toLongLong(), 0);
        const QList<QVariant> week = dash->view()->value().toMap().value(QStringLiteral("week")).toList();
        QCOMPARE(week.last().toMap().value(QStringLiteral("day")).toDate(), day.addDays(1));
        // The week now ends on the new day at index 6, so the sale of 100 has moved to index 5,
        // yesterday.
        QCOMPARE(num0(week[5].toMap().value(QStringLiteral("sales"))), 100.0);
    }

    // Tax and returns have their figures only when there are any.
    void figuresShownWhenThereAreAny_data()
    {
        QTest::addColumn<double>("taxRate");
        QTest::addColumn<bool>("returned");
        QTest::addColumn<QStringList>("extra");
        QTest::newRow("neither") << 0.0 << false << QStringList{};
        QTest::newRow("tax") << 10.0 << false << QStringList{QStringLiteral("VAT collected")};
        QTest::newRow("a return") << 0.0 << true << QStringList{QStringLiteral("Returned (already deducted)")};
    }
    void figuresShownWhenThereAreAny()
    {
        QFETCH(double, taxRate);
        QFETCH(bool, returned);
        QFETCH(QStringList, extra);
        Shop shop;
        // The tax's name becomes part of the figure's label, which is why the tax row expects "VAT
        // collected".
        shop.session->setPref(QStringLiteral("tax_name"), QStringLiteral("VAT"));
        const Row sale = shop.sell(0, shop.product(QStringLiteral("Tea"), 100, 60, 10, 0, taxRate), 2, {}, -1, taxRate);
        // One of the two units sold goes back. Returns are booked against the line of the sale, so
        // the line's id is read from the store first.
        if (returned) {
            const QString id = sale.value(QStringLiteral("id")).toString();
            const QString line = shop.db().saleItems(id).first().value(QStringLiteral("id")).toString();
            QVERIFY(shop.db().returnItems(id, {{line, 1}}, QString(), true));
        }
        shop.show(kWide, kHeight);
        auto* reports = waitForScreen<ReportsScreen>(shop, QStringLiteral("Reports"));
        QVERIFY(reports);
        QVERIFY(loaded(reports));
        QStringList labels;
        for (Stat* s : reports->findChildren<Stat*>())
            labels << strip(s->findChild<Text*>(QStringLiteral("statLabel"))->source());
        // Six figures are on the screen in every case (reportFigures() lists them), so what
        // follows them is exactly the extra ones. With neither tax nor a return, the rest must be
        // empty.
        QCOMPARE(labels.mid(6), extra);
    }

    void reportFigures()
    {
        Shop shop({}, {QStringLiteral("sell,reports")});
        // Naming the tax is not enough to show its figure: the goods are untaxed, and the list of
        // figures below has no VAT in it.
        shop.session->setPref(QStringLiteral("tax_name"), QStringLiteral("VAT"));
        const Row tea = shop.product(QStringLiteral("Tea 200g"), 400, 300, 50);
        // Two bills today, 800 and 400, and one yesterday of 2000. With 100 earned on each unit,
        // today's gross profit is 300 and yesterday's 500.
        shop.sell(0, tea, 2, QStringLiteral("Bilal"));
        shop.sell(0, tea, 1);
        shop.sell(1, tea, 5);
        shop.db().addCash(QStringLiteral("expense"), false, QStringLiteral("bill"), 1500);
        shop.show(kWide, kHeight);
        auto* reports = waitForScreen<ReportsScreen>(shop, QStringLiteral("Reports"));
        QVERIFY(reports);
        QCOMPARE(reports->period(), ReportPeriod::Today);
        QVERIFY(loaded(reports));
        QStringList stats;
        for (Stat* s : reports->findChildren<Stat*>())
            stats << strip(s->findChild<Text*>(QStringLiteral("statLabel"))->source());
        // The whole list is compared, so a figure that is added, missing or moved fails here.
        QCOMPARE(stats, QStringList({QStringLiteral("Sales (2 bills)"), QStringLiteral("Gross profit"),
                                     QStringLiteral("Expenses"), QStringLiteral("Net profit"),
                                     QStringLiteral("Discounts given"), QStringLiteral("Sold on credit")}));
        // Sales 1200, profit 300 - 1500 of expenses.
        QCOMPARE(reports->csvText(), QStringLiteral("Period,Today\nBills,2\nSales,1200.0\nGross profit,300.0\n"
                                                    "Expenses,1500.0\nNet profit,-1200.0\n\nProduct,Qty,Revenue,"
                                                    "Profit\n\"Tea 200g\",3.0,1200.0,300.0\n"));
        QVERIFY(reports->findChild<QWidget*>(QStringLiteral("reportLine")));

        // The clipboard is read straight after the click, so copying has to finish within it.
        reports->findChild<QPushButton*>(QStringLiteral("copyCsvButton"))->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), reports->csvText());

        reports->setPeriod(ReportPeriod::Yesterday);
        QVERIFY(loaded(reports));
        QVERIFY(reports->csvText().startsWith(QStringLiteral("Period,Yesterday\nBills,1\nSales,2000.0\n")));

        // The dates are given the wrong way round on purpose: the range is still yesterday to
        // today, with 1 + 2 = 3 bills and 2000 + 1200 = 3200.
        reports->setCustomRange(QDate::currentDate(), QDate::currentDate().addDays(-1));
        QVERIFY(loaded(reports));
        QVERIFY(reports->csvText().contains(QStringLiteral("\nBills,3\nSales,3200.0\n")));
    }

    void savedFiles()
    {
        Shop shop;
        const Row tea = shop.product(QStringLiteral("چائے کی پتی"), 400, 300, 50);
        shop.sell(0, tea, 2);
        shop.show(kWide, kHeight);
        auto* reports = waitForScreen<ReportsScreen>(shop, QStringLiteral("Reports"));
        QVERIFY(reports);
        QVERIFY(loaded(reports));
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("today.csv"));
        // Tells the screen where the next save goes, and so has to come before the click. The test
        // sets it again for the PDF and for the folder that does not exist.
        ReportsScreen::setNextSavePath(csv);
        reports->findChild<QPushButton*>(QStringLiteral("saveCsvButton"))->click();
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The file opens with the three-byte UTF-8 byte order mark, by which spreadsheet programs
        // recognise the encoding. It is not part of csvText(), so the comparison starts at byte 3.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(QString::fromUtf8(bytes.mid(3)), reports->csvText());
        QVERIFY(QString::fromUtf8(bytes).contains(QStringLiteral("\"چائے کی پتی\",2.0,800.0,200.0")));

        const QString pdf = dir.filePath(QStringLiteral("today.pdf"));
        ReportsScreen::setNextSavePath(pdf);
        reports->findChild<QPushButton*>(QStringLiteral("savePdfButton"))->click();
        QProcess p;
        // The lone "-" sends the text to standard output, and -layout keeps a label and its figure
        // on one line. If pdftotext is not installed, the wait below fails.
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(20000));
        QString text = QString::fromUtf8(p.readAllStandardOutput());
        // -layout fills the gaps between columns with runs of spaces. Reduced to one, they let
        // "Sales 800.00" be searched for whatever the paper's width.
        text.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
        text.replace(QChar(0xFB01), QStringLiteral("fi")); // the PDF writer's ligature
        // Two of 50 were sold, so 48 at a cost of 300 remain: 14,400.00. The last string is the
        // product's line: quantity 2, profit 200.00, revenue 800.00.
        for (const char* want : {"Today", "Bills 1", "Sales 800.00", "Gross profit 200.00", "Net profit 200.00",
                                 "Stock value at cost 14,400.00", "2 / 200.00 800.00"})
            QVERIFY2(text.contains(QString::fromLatin1(want)),
                     qPrintable(QString::fromLatin1(want) + QStringLiteral(" in\n") + text));

        // A folder that cannot be written says so and leaves nothing behind.
        ReportsScreen::setNextSavePath(dir.filePath(QStringLiteral("missing/today.csv")));
        // Nothing creates the folder "missing", so the file cannot be opened for writing.
        reports->saveCsv();
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("missing/today.csv"))));
    }

    // The printed report follows the display language and the roll: Urdu labels are pictures,
    // the figures stay text, the page is the 57 mm roll's width.
    void urduReportOnTheNarrowRoll()
    {
        Shop shop({{QStringLiteral("lang"), QStringLiteral("ur")}});
        shop.session->setPref(QStringLiteral("paper_mm"), QStringLiteral("58"));
        shop.sell(0, shop.product(QStringLiteral("Tea"), 400, 300, 50), 2);
        shop.show(kWide, kHeight);
        auto* reports = waitForScreen<ReportsScreen>(shop, QStringLiteral("Reports"));
        QVERIFY(reports);
        QVERIFY(loaded(reports));
        QString title;
        const QByteArray pdf = reports->reportPdf();
        // PDF sizes are in points, 72 to the inch: 57 mm / 25.4 × 72 = 161.57. Times 100 and
        // rounded, that is 16157. The preference says 58, but the page is 57 mm wide.
        QCOMPARE(qRound(pdfFirstPageSize(pdf, &title).width() * 100), 16157);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("r.pdf")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pdf);
        // Closing writes out what is still buffered; pdftotext, a separate process, could
        // otherwise read an incomplete file.
        f.close();
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), f.fileName(), QStringLiteral("-")});
        QVERIFY(p.waitForFinished(20000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        // Labels drawn as pictures yield no text, so the figure must be found and the English
        // label must not. Finding "Gross profit" would mean the report was not in Urdu.
        QVERIFY2(text.contains(QStringLiteral("800.00")) && !text.contains(QStringLiteral("Gross profit")),
                 qPrintable(text));
    }

    void printsOnTheReceiptPrinter()
    {
        // Needs a real print queue, so the test is skipped, not failed, on a machine without one.
        if (!QPrinterInfo::availablePrinterNames().contains(test::cupsQueue()))
            QSKIP("no CUPS test queue here; scripts/test sets one up");
        Shop shop;
        shop.sell(0, shop.product(QStringLiteral("Printed tea"), 400, 300, 50), 2);
        shop.session->setPrinter(PrinterChoice{.mode = QStringLiteral("direct"), .name = test::cupsQueue()});
        shop.show(kWide, kHeight);
        auto* reports = waitForScreen<ReportsScreen>(shop, QStringLiteral("Reports"));
        QVERIFY(reports);
        QVERIFY(loaded(reports));
        reports->print();
        // The job is looked up by a product name that no other test here uses, so an earlier job
        // in the queue is not mistaken for this one.
        const QString text = test::printedJobText(QStringLiteral("Printed tea"));
        QVERIFY2(!text.isEmpty(), "the report reached the queue");
        QVERIFY(text.contains(QStringLiteral("Sales 800.00")));
    }

    void byCashierOnlyWhenItSaysSomething_data()
    {
        QTest::addColumn<bool>("staff");
        QTest::addColumn<bool>("secondCashier");
        QTest::addColumn<bool>("shown");
        // The list by cashier appears when there are staff or when sales carry more than one
        // cashier. For a lone owner it would only repeat the total.
        QTest::newRow("one cashier, no staff") << false << false << false;
        QTest::newRow("a second cashier") << false << true << true;
        QTest::newRow("staff") << true << false << true;
    }
    void byCashierOnlyWhenItSaysSomething()
    {
        QFETCH(bool, staff);
        QFETCH(bool, secondCashier);
        QFETCH(bool, shown);
        Shop shop({}, staff ? QStringList{QStringLiteral("reports")} : QStringList{});
        const Row tea = shop.product(QStringLiteral("Tea"), 100, 50, 50);
        shop.sell(0, tea, 1);
        // The first sale has an empty cashier, so this one brings in a second.
        if (secondCashier)
            shop.sell(0, tea, 1, QStringLiteral("Bilal"));
        shop.show(kWide, kHeight);
        auto* reports = waitForScreen<ReportsScreen>(shop, QStringLiteral("Reports"));
        QVERIFY(reports);
        QVERIFY(loaded(reports));
        bool found = false;
        // source() is the text before translation, so the search does not depend on the display
        // language.
        for (Text* t : reports->findChildren<Text*>())
            found |= t->source() == QStringLiteral("Sales by cashier");
        QCOMPARE(found, shown);
    }

    void lowStockHeadingStopsAtFifty()
    {
        Shop shop;
        // 55 products with a stock of 1 against a minimum of 5. All are low, five more than the
        // heading may count.
        for (int i = 0; i < 55; ++i)
            shop.product(QStringLiteral("Low %1").arg(i), 10, 5, 1, 5);
        shop.show(kWide, kHeight);
        auto* reports = waitForScreen<ReportsScreen>(shop, QStringLiteral("Reports"));
        QVERIFY(reports);
        QVERIFY(loaded(reports));
        bool found = false;
        for (Text* t : reports->findChildren<Text*>())
            found |= strip(t->source()) == QStringLiteral("Low stock (50)");
        QVERIFY(found);
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("look");
        for (int i = 0; i < int(std::size(kLooks)); ++i)
            QTest::newRow(kLooks[i].name) << i;
    }
    void screenshots()
    {
        // Pictures are only taken on request; without the variable an ordinary run skips all four
        // looks.
        if (qEnvironmentVariableIsEmpty("TOVIK_SCREENSHOT_DIR"))
            QSKIP("TOVIK_SCREENSHOT_DIR is not set");
        QFETCH(int, look);
        const Look& l = kLooks[look];
        const QString tag = QString::fromLatin1(l.name);
        {
            // Lives in a block of its own so that the empty shop and its window are gone before
            // the next Shop is built, which also points g_store at the new store.
            Shop empty(prefsOf(l));
            empty.show(kWide, kHeight);
            auto* dash = waitForScreen<DashboardScreen>(empty, QStringLiteral("Dashboard"));
            QVERIFY(loaded(dash));
            // Gives moving parts such as the chart time to come to rest before the picture.
            Till::settle(900);
            saveShot(empty.root.get(), QStringLiteral("dashboard_empty_wide_") + tag);
        }
        Shop shop(prefsOf(l), {});
        shop.fillWeek();
        shop.db().saveCustomer(Row{{QStringLiteral("name"), QStringLiteral("Bilal")}});
        shop.show(kWide, kHeight);
        auto* dash = waitForScreen<DashboardScreen>(shop, QStringLiteral("Dashboard"));
        QVERIFY(dash);
        QVERIFY(loaded(dash));
        Till::settle(900);
        saveShot(shop.root.get(), QStringLiteral("dashboard_week_wide_") + tag);
        // The chart's small labels, enlarged to be looked at closely.
        const QImage chart = dash->findChild<WeekChart*>()->grab().toImage();
        chart.scaled(chart.size() * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .save(qEnvironmentVariable("TOVIK_SCREENSHOT_DIR") + QStringLiteral("/chart_zoom_") + tag
                  + QStringLiteral(".png"));
        scrollToEnd(dash);
        saveShot(shop.root.get(), QStringLiteral("dashboard_week_wide_bottom_") + tag);
        auto* reports = waitForScreen<ReportsScreen>(shop, QStringLiteral("Reports"));
        QVERIFY(reports);
        for (ReportPeriod p : reportPeriods()) {
            // A custom period has no dates of its own, so it is set through its range; this one
            // leaves out today.
            if (p == ReportPeriod::Custom)
                reports->setCustomRange(QDate::currentDate().addDays(-3), QDate::currentDate().addDays(-1));
            else
                reports->setPeriod(p);
            QVERIFY(loaded(reports));
            // The file name holds the period's number, so reordering the enum would rename the
            // pictures.
            saveShot(shop.root.get(), QStringLiteral("reports_%1_wide_").arg(int(p)) + tag);
        }
        reports->setPeriod(ReportPeriod::Week);
        QVERIFY(loaded(reports));
        scrollToEnd(reports->view());
        saveShot(shop.root.get(), QStringLiteral("reports_week_wide_bottom_") + tag);

        // The same window is narrowed, not built anew, so the pictures also show how a live resize
        // turns out.
        shop.root->resize(kNarrow, 900);
        Till::settle(100);
        navTo(QStringLiteral("Dashboard"));
        // The dashboard found earlier is used again, so it has to survive the visit to the reports
        // screen.
        QTRY_VERIFY(dash->isVisible());
        QVERIFY(loaded(dash));
        saveShot(shop.root.get(), QStringLiteral("dashboard_week_narrow_") + tag);
        scrollToEnd(dash);
        saveShot(shop.root.get(), QStringLiteral("dashboard_week_narrow_bottom_") + tag);
        navTo(QStringLiteral("Reports"));
        Till::settle(100);
        // The visible screen is looked up again and its period set again, so the picture does not
        // depend on the earlier pointer still being the one on show.
        ReportsScreen* narrowReports = nullptr;
        for (ReportsScreen* r : shop.root->findChildren<ReportsScreen*>())
            if (r->isVisible())
                narrowReports = r;
        QVERIFY(narrowReports);
        narrowReports->setPeriod(ReportPeriod::Week);
        QVERIFY(loaded(narrowReports));
        saveShot(shop.root.get(), QStringLiteral("reports_week_narrow_") + tag);
    }
};

QTEST_MAIN(TestReportsScreens)
#include "tst_reports_screens.moc"
