// Reports over whole months and years read running totals kept by triggers; every figure must
// match the same report read row by row, whatever wrote the rows.
#include "core/db/report_totals.h"
#include "store_fixture.h"

#include <QRandomGenerator>

#include <QTimeZone>
#include <ctime>
#include <memory>

using namespace tovik;
using namespace tovik::test;

namespace {

// A fixed 24-hour step, used to move times along. It is not the length of a local day, which is 23
// or 25 hours when the clocks change, so day limits come from startOf and endOf.
constexpr qint64 kDayMs = 24LL * 3600 * 1000;

// Local midnight in milliseconds, or the first moment the day has where midnight is skipped. The
// result depends on the process time zone, so initTestCase must have set it first.
qint64 startOf(QDate d) { return d.startOfDay().toMSecsSinceEpoch(); }

// The last millisecond that still belongs to the day, since the periods include both ends.
// Stepping back from the next day's start keeps this right on days that are not 24 hours long.
qint64 endOf(QDate d) { return startOf(d.addDays(1)) - 1; }

// A shop with two years of sales: several cashiers, credit, tax inside and on top of prices,
// returns on later days and voided sales, some sales on the stroke of midnight.
struct HistoryShop : StoreFixture {
    // The clock the database reads through the function set in the constructor. Assigning it dates
    // whatever is written next, and it may go backwards as well as forwards.
    qint64 now = at(2024, 11, 20);
    QList<Row> products;
    QStringList customers;
    // A fixed seed repeats the same draws on each run, so a mismatch can be reproduced.
    QRandomGenerator rng{4242};

    // The remainders of k decide what each sale is like. Cashier, tax flag, customer, discount and
    // line argument follow 3, 4, 5, 6 and 7, whose smallest common multiple is 420, so no
    // combination of them comes twice within the 260 sales.
    HistoryShop()
    {
        // The function holds this object's address, so the shop must stay where it was built. A
        // database opened later in its place has to be given the clock again.
        db->setNowFunction([this] { return now; });
        // Items 0, 3, 6, 9 and 12 carry no tax and the other nine carry 17, so a sale can mix both
        // rates.
        for (int i = 0; i < 14; ++i)
            products << product(QStringLiteral("Item %1").arg(i), 40 + 15 * i, 25 + 9 * i,
                                {{QStringLiteral("tax_rate"), i % 3 ? QStringLiteral("17") : QStringLiteral("0")}});
        customers << db->saveCustomer(Row{{QStringLiteral("name"), QStringLiteral("Ayesha")}})
                  << db->saveCustomer(Row{{QStringLiteral("name"), QStringLiteral("Bilal")}});
        const QStringList cashiers{QString(), QStringLiteral("Ali"), QStringLiteral("Sana")};
        QStringList sold;
        // k * 566 / 260 is whole-number division and spreads the sales over the days: k = 1 gives
        // day 2 and k = 259 gives day 563, which is 6 June 2026.
        for (int k = 0; k < 260; ++k) {
            // Mostly during the day, now and then exactly at midnight or a millisecond before it.
            const QDate day = QDate(2024, 11, 20).addDays(k * 566 / 260);
            // The test for 17 comes first, so k = 0, which both remainders match, falls at
            // midnight. The remaining sales land 0 to 19 hours after the day's start.
            now = k % 17 == 0 ? startOf(day) : k % 19 == 0 ? endOf(day) : startOf(day) + rng.bounded(20) * 3600000LL;
            QList<CartLine> lines;
            // One to four lines. The bound on the product index runs from 14 down to 10 as k % 5
            // grows, so items 10 to 13 are drawn less often and the best-seller list has a slope.
            for (int n = 1 + int(rng.bounded(4)); n > 0; --n)
                lines << line(products[int(rng.bounded(quint32(products.size()) - k % 5))], 1 + rng.bounded(4),
                              k % 7 == 0 ? 5 : 0);
            // Every fifth sale names a customer and passes 50 where the others pass 1e6, which
            // leaves credit for the report to count.
            const bool credit = k % 5 == 0;
            const Row sale =
                db->completeSale(cashiers[k % 3], credit ? customers[k % 2] : QString(), lines, QStringLiteral("cash"),
                                 k % 4 == 0, k % 6 == 0 ? 10 : 0, credit ? 50 : 1e6, 0);
            const QString id = sale.value(QStringLiteral("id")).toString();
            sold << id;
            // Voiding and returning exclude each other here. k = 47 matches both remainders (47 =
            // 4 * 11 + 3 = 5 * 9 + 2) and is voided, so the shop's own history has no sale with
            // both.
            if (k % 11 == 3) {
                db->voidSale(id);
            } else if (k % 9 == 2) {
                // The return is dated 1 to 40 days after its sale and so often falls in another
                // month or year than the sale. The cap keeps it before the time the shop ends on.
                // The next turn of the loop sets the clock afresh.
                now = std::min(now + (1 + rng.bounded(40)) * kDayMs, at(2026, 6, 10, 17));
                const Row item = db->saleItems(id).first();
                db->returnItems(id, {{item.value(QStringLiteral("id")).toString(), 1}}, QString(), true);
            }
            // The expense takes whatever time the clock shows. At k = 74 a return has just moved
            // it on, so that expense is dated with the return and not with the sale.
            if (k % 23 == 5)
                db->addCash(QStringLiteral("expense"), false, QStringLiteral("tea"), 30 + k);
        }
        // Sales on the two clock-change days of 2025 in London (the tests run in that zone):
        // just after the spring hour is skipped, and in the autumn hour that comes twice.
        for (qint64 t : {QDateTime(QDate(2025, 3, 30), QTime(1, 30), Qt::UTC).toMSecsSinceEpoch(),
                         QDateTime(QDate(2025, 10, 26), QTime(0, 30), Qt::UTC).toMSecsSinceEpoch(),
                         QDateTime(QDate(2025, 10, 26), QTime(1, 30), Qt::UTC).toMSecsSinceEpoch()}) {
            // In London these are 02:30 summer time in March, then 01:30 summer time and 01:30
            // winter time in October. The last two show the same wall clock but lie an hour apart,
            // so the times are given in UTC to keep them distinct.
            now = t;
            db->completeSale(QString(), QString(), {line(products[1], 2), line(products[4], 1)}, QStringLiteral("cash"),
                             false, 0, 1e6, 0);
        }
        // An hour past the cap on returns, so nothing in the history is later than the shop's
        // present.
        now = at(2026, 6, 10, 18);
    }
};

// The periods a report is asked for: whole years and months, the screen's "this year" and
// "this month", and ranges cutting through buckets.
QList<QPair<qint64, qint64>> periods()
{
    // The order matters because tests pick periods by index: 0 to 3 must be able to use totals, 0
    // is the year 2025 and 7 is all time. The last one lies after the whole history and checks an
    // empty report. Add new periods at the end.
    return {{startOf(QDate(2025, 1, 1)), endOf(QDate(2025, 12, 31))},
            {startOf(QDate(2026, 1, 1)), endOf(QDate(2026, 6, 10))},
            {startOf(QDate(2026, 6, 1)), endOf(QDate(2026, 6, 10))},
            {startOf(QDate(2025, 2, 1)), endOf(QDate(2025, 2, 28))},
            {startOf(QDate(2024, 11, 1)), endOf(QDate(2025, 1, 31))},
            {startOf(QDate(2025, 3, 14)) + 5 * 3600000, endOf(QDate(2025, 9, 2))},
            {startOf(QDate(2025, 7, 1)), endOf(QDate(2025, 7, 30))},
            {0, std::numeric_limits<qint64>::max()},
            {startOf(QDate(2026, 7, 1)), endOf(QDate(2026, 7, 31))}};
}

// Checks one report against another. A failed check returns from this function and not from the
// test that called it, so the caller's loop goes on to the next period and one run can show
// several mismatches.
void compareReports(const Row& got, const Row& want)
{
    QCOMPARE(got.value(QStringLiteral("count")).toLongLong(), want.value(QStringLiteral("count")).toLongLong());
    for (const char* key :
         {"sales", "discount", "credit", "tax", "returns", "gross_profit", "expenses", "net_profit"}) {
        // Adding the same amounts in another order can change the last bits of a double, so the
        // figures are compared within a millionth and not for equality.
        const double g = num0(got.value(QLatin1String(key))), w = num0(want.value(QLatin1String(key)));
        QVERIFY2(std::abs(g - w) < 1e-6,
                 qPrintable(QStringLiteral("%1: %2 != %3").arg(QLatin1String(key)).arg(g).arg(w)));
    }
    // Turns a list of maps into one line of text for each row. QVariantMap walks its keys in
    // sorted order, so equal rows give equal text, and doubles are cut to six decimals to hide
    // rounding noise. A whole number prints as 3 but a double as 3.000000, so a figure that
    // changes its type shows up as a difference.
    auto rows = [](const Row& r, const char* key) {
        QStringList out;
        for (const QVariant& v : r.value(QLatin1String(key)).toList()) {
            const QVariantMap m = v.toMap();
            QStringList cells;
            for (auto it = m.cbegin(); it != m.cend(); ++it)
                cells << it.key() + QLatin1Char('=')
                             + (it.value().typeId() == QMetaType::Double
                                    ? QString::number(it.value().toDouble(), 'f', 6)
                                    : it.value().toString());
            out << cells.join(QLatin1Char(' '));
        }
        return out;
    };
    // No sorting here: the order of the cashiers is part of what must match.
    QCOMPARE(rows(got, "by_cashier"), rows(want, "by_cashier"));
    // Equal quantities may come in either order.
    QStringList gotTop = rows(got, "top"), wantTop = rows(want, "top");
    gotTop.sort();
    wantTop.sort();
    QCOMPARE(gotTop, wantTop);
}

// Result k belongs to periods()[k], which is what lets the tests pair two lists by index.
QList<Row> reportsOf(AppDb& db)
{
    QList<Row> out;
    for (const auto& p : periods())
        out << db.report(p.first, p.second);
    return out;
}

// The same reports with the totals out of the way: every period read row by row, and what
// returns need of their sales made afresh from the rows.
QList<Row> rowByRowReportsOf(AppDb& db)
{
    // The deletes below last only as long as this transaction, which is never committed, so the
    // reports have to be read before it goes out of scope.
    AppDb::Transaction tx(db);
    // Without rows in this table the report has no bucket to take, and reads the whole period from
    // the rows.
    db.exec(QStringLiteral("DELETE FROM totals_periods"));
    db.exec(QStringLiteral("DELETE FROM totals_returned_sales"));
    // The left joins keep a return whose sale is not there; it gets live = 0, as does one whose
    // sale is voided. COUNT(DISTINCT r.id) is needed because two voids of one sale would double
    // the joined rows: one return and two voids still count as 1.
    db.exec(QStringLiteral("INSERT INTO totals_returned_sales (sale_id, tax_incl, live, returns) SELECT r.sale_id, "
                           "MAX(s.tax_incl), MAX(s.id IS NOT NULL AND v.id IS NULL), COUNT(DISTINCT r.id) FROM "
                           "sale_returns r LEFT JOIN "
                           "sales s ON s.id = r.sale_id LEFT JOIN sale_voids v ON v.sale_id = r.sale_id "
                           "WHERE r.sale_id IS NOT NULL GROUP BY r.sale_id"));
    const QList<Row> out = reportsOf(db);
    return out; // rolled back: the totals stay
}

// Stock, stock value, the low-stock list and cash balances from the running sums, against the
// same figures summed from the rows.
void compareStockAndCash(AppDb& db)
{
    // Takes the database as it stands and changes nothing, so it can be called after each step of
    // a test.
    for (const Row& p : db.products(ProductQuery(QString(), QString(), false, 100000))) {
        const double sum = num0(db.scalar(QStringLiteral("SELECT SUM(qty) FROM stock_moves WHERE product_id = ?"),
                                          {p.value(QStringLiteral("id"))}));
        QVERIFY2(std::abs(num0(p.value(QStringLiteral("qty"))) - sum) < 1e-6,
                 qPrintable(p.value(QStringLiteral("name")).toString()));
    }
    // MAX(q, 0) keeps oversold products from lowering the value: a stock of -3 at a price of 10
    // adds 0, not -30. A product without moves has a NULL sum, which stays NULL here and is passed
    // over by the outer SUM.
    const Row plain = *db.selectOne(QStringLiteral(
        "SELECT SUM(MAX(q, 0) * purchase_price) AS cost, SUM(MAX(q, 0) * sale_price) AS retail FROM (SELECT p.*, "
        "(SELECT SUM(qty) FROM stock_moves m WHERE m.product_id = p.id) AS q FROM products p WHERE p.deleted = 0)"));
    const Row value = db.stockValue();
    for (const char* key : {"cost", "retail"})
        QVERIFY(std::abs(num0(value.value(QLatin1String(key))) - num0(plain.value(QLatin1String(key)))) < 1e-6);
    // The ids are gathered in list order and compared unsorted, so the order by name without
    // regard to case is checked along with the membership. COALESCE makes a product without moves
    // count as zero stock, which can put it on the list.
    QStringList low, lowPlain;
    for (const Row& p : db.products(ProductQuery(QString(), QString(), true, 100000)))
        low << p.value(QStringLiteral("id")).toString();
    for (const Row& p : db.select(QStringLiteral(
             "SELECT id FROM products p WHERE deleted = 0 AND COALESCE((SELECT SUM(qty) FROM stock_moves m WHERE "
             "m.product_id = p.id), 0) <= min_stock ORDER BY name COLLATE NOCASE")))
        lowPlain << p.value(QStringLiteral("id")).toString();
    QCOMPARE(low, lowPlain);
    // The edges for an opening balance: before any entry, at a local midnight, in the middle of a
    // day and at a day's last millisecond. UTC midnight on 2 September is 01:00 in London, an hour
    // into the local day. The largest value is halved so that adding 40 days below cannot
    // overflow.
    const QList<qint64> times{qint64(0),
                              qint64(1),
                              startOf(QDate(2025, 3, 14)),
                              startOf(QDate(2025, 3, 14)) + 5 * 3600000 + 17,
                              QDateTime(QDate(2025, 9, 2), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch(),
                              endOf(QDate(2026, 6, 10)),
                              std::numeric_limits<qint64>::max() / 2};
    for (qint64 from : times) {
        const Row sum = db.cashSummary(from, from + 40 * kDayMs);
        // The opening balance is what came in less what went out strictly before the period: 500
        // in and 30 out give 470. An entry at exactly this time belongs to the period and not to
        // the opening.
        const double opening = num0(db.scalar(
            QStringLiteral("SELECT SUM(CASE WHEN type = 'in' THEN amount ELSE -amount END) FROM cash_entries WHERE "
                           "updated_at < ?"),
            {from}));
        QVERIFY2(std::abs(num0(sum.value(QStringLiteral("opening"))) - opening) < 1e-6,
                 qPrintable(QString::number(from)));
    }
}

} // namespace

// Qt Test runs the private slots in the order they are declared and feeds each one from the slot
// of the same name ending in _data, where there is one. The tests build their own shops and so do
// not lean on each other.
class TestReportTotals : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A zone with clock changes, so local days of 23 and 25 hours are among the buckets.
        qputenv("TZ", "Europe/London");
        // Makes the C library read TZ again. This slot runs before the other tests, which matters
        // because every local day limit they compute, and every one the database computes in this
        // process, has to use the same zone.
        tzset();
    }

    // First proves that the totals are used at all. If no bucket were taken, both sides would be
    // read from the rows and the comparison below would show nothing.
    void longPeriodsMatchTheRowByRowReport()
    {
        HistoryShop s;
        // The whole-year and whole-month periods do read totals.
        for (int k : {0, 1, 2, 3})
            QVERIFY2(!totals::cover(totals::buckets(s.db->connection()), periods()[k].first, periods()[k].second)
                          .periods.isEmpty(),
                     qPrintable(QString::number(k)));
        // A whole quarter is one bucket.
        QCOMPARE(
            totals::cover(totals::buckets(s.db->connection()), startOf(QDate(2025, 4, 1)), endOf(QDate(2025, 6, 30)))
                .periods,
            QStringList{QStringLiteral("Q2025-2")});
        // All time is the one all-time bucket and the two empty ends around it.
        QCOMPARE(totals::cover(totals::buckets(s.db->connection()), periods()[7].first, periods()[7].second).periods,
                 QStringList{QStringLiteral("A")});
        const QList<Row> got = reportsOf(*s.db), want = rowByRowReportsOf(*s.db);
        QCOMPARE(got.size(), want.size());
        for (int k = 0; k < got.size(); ++k)
            compareReports(got[k], want[k]);
        // Guards against two empty reports agreeing with each other. Fourteen products are on
        // sale, so a list of exactly ten also shows that it is cut off.
        QVERIFY(num0(got[0].value(QStringLiteral("sales"))) > 0);
        QVERIFY(got[0].value(QStringLiteral("top")).toList().size() == 10);
    }

    // The expected reports are read while the totals are still there, so the rebuilt totals are
    // held against the ones the triggers had kept.
    void totalsAreBuiltForAFileThatHasNone()
    {
        HistoryShop s;
        const QList<Row> want = reportsOf(*s.db);
        s.db->exec(QStringLiteral("DROP TABLE totals_sales"));
        s.db->exec(QStringLiteral("DROP TABLE totals_lines"));
        s.db->exec(QStringLiteral("DROP TABLE totals_keys"));
        s.db->exec(QStringLiteral("DROP TABLE totals_periods"));
        // Closes the file before it is opened again, since it is on opening that the lost tables
        // are noticed. finishBuilds has to come before the reports, or they could match by reading
        // rows. The clock is not set again because nothing is written afterwards.
        s.db.reset();
        s.db = AppDb::open(7, kDeviceId);
        s.db->finishBuilds();
        const QList<Row> got = reportsOf(*s.db);
        for (int k = 0; k < got.size(); ++k)
            compareReports(got[k], want[k]);
    }

    // A file whose totals an older build kept (months and years only, or no quarters) gains the
    // missing rows and the triggers that keep them.
    void missingKindsJoinTotalsOfAnOlderBuild_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("trigger"); // what the older build's sales trigger did
        // A body that writes nothing, so a sale made while this trigger stood would go uncounted.
        QTest::newRow("days") << QStringLiteral("D") << QStringLiteral("SELECT 1;");
        // The text names all time and days but no quarters, and it writes nothing either.
        QTest::newRow("quarters") << QStringLiteral("Q")
                                  << QStringLiteral("SELECT 'A', NEW.updated_at UNION ALL SELECT 'D' || '', 1;");
    }

    void missingKindsJoinTotalsOfAnOlderBuild()
    {
        QFETCH(QString, kind);
        QFETCH(QString, trigger);
        HistoryShop s;
        const QList<Row> want = reportsOf(*s.db);
        // The first letter of a period is its kind: D2025-01-31 is a day and Q2025-2 a quarter. A
        // table name cannot be bound as a parameter, so it is put into the text, while the kind is
        // bound.
        for (const char* table : {"totals_sales", "totals_lines", "totals_periods"})
            s.db->exec(QStringLiteral("DELETE FROM %1 WHERE substr(period, 1, 1) = ?").arg(QLatin1String(table)),
                       {kind});
        // The replacement takes the same name, so opening the file finds a trigger in place.
        // Creating triggers only where none exists would leave this one standing and the last part
        // of the test would fail.
        s.db->exec(QStringLiteral("DROP TRIGGER trg_totals_sales_ins"));
        s.db->exec(
            QStringLiteral("CREATE TRIGGER trg_totals_sales_ins AFTER INSERT ON sales BEGIN %1 END").arg(trigger));
        s.db.reset();
        s.db = AppDb::open(7, kDeviceId);
        // The reopened database is a new object that does not know the shop's clock, and the sale
        // further down must be dated inside the tested periods.
        s.db->setNowFunction([&s] { return s.now; });
        s.db->finishBuilds();
        // Checked on its own because the reports would match without the missing kind too: what no
        // bucket covers is read from the rows.
        QVERIFY(
            s.db->scalar(QStringLiteral("SELECT COUNT(*) FROM totals_periods WHERE substr(period, 1, 1) = ?"), {kind})
                .toInt()
            > 0);
        const QList<Row> got = reportsOf(*s.db);
        for (int k = 0; k < got.size(); ++k)
            compareReports(got[k], want[k]);
        // New sales are counted by the triggers made again.
        s.db->completeSale(QString(), QString(), {StoreFixture::line(s.products[0], 2)}, QStringLiteral("cash"), false,
                           0, 1e6, 0);
        // The earlier expected list no longer holds after the new sale, so fresh reports are
        // compared with the rows as they are now.
        const QList<Row> after = reportsOf(*s.db), rows = rowByRowReportsOf(*s.db);
        for (int k = 0; k < after.size(); ++k)
            compareReports(after[k], rows[k]);
    }

    // Stock and cash balances come from sums the triggers keep; whatever wrote the rows, they
    // equal the sums of the rows.
    void stockAndCashSumsFollowTheirRows()
    {
        HistoryShop s;
        compareStockAndCash(*s.db);
        // A new price and a raised threshold through the product form, a product deleted.
        Row dearer = s.products[2];
        // A threshold of 1e6 is far above any stock in the shop, so this product must appear on
        // the low-stock list, and the new price must show in the retail value.
        dearer.insert(QStringLiteral("sale_price"), 999.0);
        dearer.insert(QStringLiteral("min_stock"), 1e6);
        s.db->saveProduct(dearer, false, 3);
        s.db->deleteProduct(s.products[5].value(QStringLiteral("id")).toString());
        compareStockAndCash(*s.db);
        // Makes sure the lists compared above were not both empty.
        QVERIFY(!s.db->products(ProductQuery(QString(), QString(), true)).isEmpty());
        auto other = AppDb::open(8, QStringLiteral("b0000000-0000-4000-8000-000000000002"));
        // Moves arrive before the products they belong to, so the sums must not depend on the
        // product being there. The second round hands over the tables again and must add nothing.
        for (int round = 0; round < 2; ++round)
            for (const QString& table :
                 {QStringLiteral("cash_entries"), QStringLiteral("stock_moves"), QStringLiteral("products")})
                other->applyPulled(table, s.db->unsentRows(table, 100000));
        compareStockAndCash(*other);
        // A move that comes again with another product and quantity, one removed, a cash entry
        // moved to another day and one removed.
        Row move = *other->selectOne(QStringLiteral("SELECT * FROM stock_moves WHERE reason = 'sale' LIMIT 1"));
        // The row keeps its id, so it replaces the stored move. If the old row took 3 from another
        // product, that product's sum must rise by 3 while this one's falls by 7.25; adding the
        // new row without taking out the old would leave both wrong.
        move.insert(QStringLiteral("product_id"), s.products[3].value(QStringLiteral("id")));
        move.insert(QStringLiteral("qty"), -7.25);
        other->applyPulled(QStringLiteral("stock_moves"), {move});
        Row pulled = *other->selectOne(QStringLiteral("SELECT * FROM products WHERE id = ?"),
                                       {s.products[7].value(QStringLiteral("id"))});
        // Price and deletion change in one row: the product has to leave the stock value
        // altogether and not come back at the new price. The time is set past the shop's clock,
        // which makes the copy later than the stored row.
        pulled.insert(QStringLiteral("purchase_price"), 77.5);
        pulled.insert(QStringLiteral("deleted"), 1);
        pulled.insert(QStringLiteral("updated_at"), s.now + 1);
        other->applyPulled(QStringLiteral("products"), {pulled});
        // Deletes with plain SQL, past the methods of the database class, so the triggers alone
        // have to take the quantity out again.
        other->exec(QStringLiteral("DELETE FROM stock_moves WHERE id = (SELECT id FROM stock_moves WHERE reason = "
                                   "'return' LIMIT 1)"));
        Row entry = *other->selectOne(QStringLiteral("SELECT * FROM cash_entries WHERE type = 'in' LIMIT 1"));
        // Moving the entry back changes every opening balance between its new and old dates. One
        // dated 1 June goes to 3 March, so the openings from then on must include 1234.5, and the
        // old amount must be gone from the later ones.
        entry.insert(QStringLiteral("updated_at"),
                     entry.value(QStringLiteral("updated_at")).toLongLong() - 90 * kDayMs);
        entry.insert(QStringLiteral("amount"), 1234.5);
        other->applyPulled(QStringLiteral("cash_entries"), {entry});
        other->exec(QStringLiteral("DELETE FROM cash_entries WHERE id = (SELECT id FROM cash_entries WHERE type = "
                                   "'out' LIMIT 1)"));
        compareStockAndCash(*other);
        // A file without the sums gets them built on open.
        other->exec(QStringLiteral("DROP TABLE totals_stock"));
        other->exec(QStringLiteral("DROP TABLE totals_cash"));
        other.reset();
        other = AppDb::open(8, QStringLiteral("b0000000-0000-4000-8000-000000000002"));
        other->finishBuilds();
        compareStockAndCash(*other);
    }

    // Rows pulled from another till arrive table by table in any order, and again.
    void pulledRowsAreCountedOnceWhateverTheirOrder()
    {
        HistoryShop s;
        const QList<Row> want = rowByRowReportsOf(*s.db);
        auto other = AppDb::open(8, QStringLiteral("b0000000-0000-4000-8000-000000000002"));
        // The sales come last on purpose. Voids, lines and returns are stored while their sale is
        // unknown, and the arriving sale has to bring them all into the figures. In the second
        // round the order meets sales that are already there, and nothing may be counted twice.
        const QStringList order{QStringLiteral("sale_voids"), QStringLiteral("sale_items"),
                                QStringLiteral("cash_entries"), QStringLiteral("sale_returns"),
                                QStringLiteral("sales")};
        for (int round = 0; round < 2; ++round)
            for (const QString& table : order)
                other->applyPulled(table, s.db->unsentRows(table, 100000));
        const QList<Row> got = reportsOf(*other);
        for (int k = 0; k < got.size(); ++k)
            compareReports(got[k], want[k]);
    }

    // Each group of changes is followed by a full comparison with the rows, so the totals must
    // have given up the old figures as well as taken in the new ones.
    void changedAndRemovedRowsLeaveTheTotals()
    {
        HistoryShop s;
        const qint64 from = periods()[0].first, to = periods()[0].second;
        // A sale that is not voided, because a voided one adds nothing to the report and changing
        // it would prove little.
        const Row sale = *s.db->selectOne(
            QStringLiteral("SELECT * FROM sales s WHERE updated_at BETWEEN ? AND ? AND NOT EXISTS "
                           "(SELECT 1 FROM sale_voids v WHERE v.sale_id = s.id) ORDER BY updated_at LIMIT 1"),
            {from, to});
        const QString id = sale.value(QStringLiteral("id")).toString();
        // A pulled copy with another total and cashier replaces the row; then the row and its
        // lines go, and a void that is removed brings its sale back.
        Row changed = sale;
        // The old figures must leave before the new ones enter: a sale of 900 that becomes 12345.5
        // must not stand as 13245.5, and its count has to move from the old cashier to the new
        // one.
        changed.insert(QStringLiteral("total"), 12345.5);
        changed.insert(QStringLiteral("cashier"), QStringLiteral("Zara"));
        changed.insert(QStringLiteral("updated_at"), sale.value(QStringLiteral("updated_at")).toLongLong() + 1);
        s.db->applyPulled(QStringLiteral("sales"), {changed});
        const QList<Row> afterChange = reportsOf(*s.db);
        QList<Row> want = rowByRowReportsOf(*s.db);
        for (int k = 0; k < want.size(); ++k)
            compareReports(afterChange[k], want[k]);

        // A returned sale pulled again with the other tax mode, another one voided, and the
        // void of a third removed.
        const QStringList returned = [&] {
            QStringList ids;
            for (const Row& r :
                 s.db->select(QStringLiteral("SELECT DISTINCT sale_id FROM sale_returns ORDER BY sale_id "
                                             "LIMIT 2")))
                ids << r.value(QStringLiteral("sale_id")).toString();
            return ids;
        }();
        Row flipped = *s.db->selectOne(QStringLiteral("SELECT * FROM sales WHERE id = ?"), {returned[0]});
        // Swaps 0 and 1. What a return is worth depends on the tax mode of its sale, so this
        // change must reach the returns too, even where they lie in another month than the sale.
        flipped.insert(QStringLiteral("tax_incl"), 1 - flipped.value(QStringLiteral("tax_incl")).toInt());
        s.db->applyPulled(QStringLiteral("sales"), {flipped});
        // Now a sale with a return is voided, which the shop's history never does.
        s.db->voidSale(returned[1]);
        const QList<Row> afterReturned = reportsOf(*s.db);
        want = rowByRowReportsOf(*s.db);
        for (int k = 0; k < want.size(); ++k)
            compareReports(afterReturned[k], want[k]);
        // No comparison follows at once; the one after the deletions below covers this step as
        // well.
        s.db->exec(QStringLiteral("DELETE FROM sale_voids WHERE sale_id = ?"), {returned[1]});

        // The lines go first, so for a moment the sale stands without any, and its own removal
        // must not take them out a second time.
        s.db->exec(QStringLiteral("DELETE FROM sale_items WHERE sale_id = ?"), {id});
        s.db->exec(QStringLiteral("DELETE FROM sales WHERE id = ?"), {id});
        // The void of returned[1] is already gone, so this finds one from the shop's own history.
        const QString voided = s.db->scalar(QStringLiteral("SELECT sale_id FROM sale_voids LIMIT 1")).toString();
        s.db->exec(QStringLiteral("DELETE FROM sale_voids WHERE sale_id = ?"), {voided});
        const QList<Row> afterDelete = reportsOf(*s.db);
        want = rowByRowReportsOf(*s.db);
        for (int k = 0; k < want.size(); ++k)
            compareReports(afterDelete[k], want[k]);
    }

    // Periods that no run of whole buckets makes up: the lines of partial days are read one by
    // one, and a year or month an end cuts through may be taken whole less what lies outside.
    void unalignedPeriodsMatchTheRowByRowReport_data()
    {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        const qint64 h = 3600000;
        // This day is 25 hours long and starts at 23:00 UTC the evening before. The two autumn
        // sales lie 1.5 and 2.5 hours after its start, so both are inside the period although it
        // holds no whole day.
        QTest::newRow("inside one day") << startOf(QDate(2025, 10, 26)) + h << startOf(QDate(2025, 10, 26)) + 20 * h;
        QTest::newRow("across a month end") << startOf(QDate(2025, 1, 29)) + 10 * h << endOf(QDate(2025, 2, 3));
        QTest::newRow("across a year end") << startOf(QDate(2024, 12, 20)) << startOf(QDate(2025, 1, 10)) + 13 * h;
        QTest::newRow("a year less its first weeks") << startOf(QDate(2025, 2, 15)) << endOf(QDate(2025, 12, 31));
        QTest::newRow("15 Feb to today") << startOf(QDate(2026, 2, 15)) << endOf(QDate(2026, 6, 10));
        QTest::newRow("a month less a day at each end") << startOf(QDate(2025, 8, 2)) << endOf(QDate(2025, 8, 30));
        QTest::newRow("two years cut through") << startOf(QDate(2024, 12, 28)) + 7 * h << endOf(QDate(2026, 1, 3));
        // Both end days count: 20 days of May and 10 of June make 30. The next row adds up the
        // same way, 19 + 30 + 31 + 10 = 90.
        QTest::newRow("last 30 days") << startOf(QDate(2026, 5, 12)) << endOf(QDate(2026, 6, 10));
        QTest::newRow("last 90 days") << startOf(QDate(2026, 3, 13)) << endOf(QDate(2026, 6, 10));
        QTest::newRow("a quarter less its first days") << startOf(QDate(2025, 7, 6)) << endOf(QDate(2025, 9, 30));
        QTest::newRow("a quarter and the end of the one before")
            << startOf(QDate(2025, 9, 20)) + 9 * 3600000LL << endOf(QDate(2025, 12, 31));
        // One whole local day of 23 hours; the sale at 01:30 UTC makes sure it is not empty.
        QTest::newRow("spring clock change day") << startOf(QDate(2025, 3, 30)) << endOf(QDate(2025, 3, 30));
        // Ends with the first pass of the repeated hour, at 00:59:59.999 UTC. The sale at 00:30
        // UTC is inside and the one at 01:30 UTC is not, though both read 01:30 on a London clock.
        // The next row starts a millisecond later and takes the second one.
        QTest::newRow("autumn clock change, ending in the repeated hour")
            << startOf(QDate(2025, 10, 20))
            << QDateTime(QDate(2025, 10, 26), QTime(1, 0), Qt::UTC).toMSecsSinceEpoch() - 1;
        QTest::newRow("from the repeated hour")
            << QDateTime(QDate(2025, 10, 26), QTime(1, 0), Qt::UTC).toMSecsSinceEpoch() << endOf(QDate(2025, 11, 30));
    }

    void unalignedPeriodsMatchTheRowByRowReport()
    {
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        static HistoryShop* shop = nullptr; // one shop for every row: building it is the slow part
        // Owns the shop until the program ends. Sharing it works because no row of this test
        // leaves a change behind; one that wrote to it would alter the figures of the rows after
        // it.
        static std::unique_ptr<HistoryShop> keep;
        if (!shop) {
            keep = std::make_unique<HistoryShop>();
            shop = keep.get();
        }
        const Row got = shop->db->report(from, to);
        Row want;
        {
            // The inner block ends the transaction and brings the buckets back before the next row
            // asks for its report. Only the buckets are removed here; what returns need of their
            // sales stays as the triggers kept it.
            AppDb::Transaction tx(*shop->db);
            shop->db->exec(QStringLiteral("DELETE FROM totals_periods"));
            want = shop->db->report(from, to);
        }
        compareReports(got, want);
        // Two empty reports would match, so each period must hold at least one sale.
        QVERIFY(got.value(QStringLiteral("count")).toLongLong() > 0);
    }

    // "15 Feb to the year end" is read as the year less what lies before 15 February; only the
    // products that can be among the ten are summed, and the list must still be what the rows give.
    void bestSellersOfAYearLessItsStartMatchTheRows_data()
    {
        // The test tells the cases apart by this text, and its last branch has no check of its
        // own: it serves "returned". A new case needs its own branch or it would run as that one.
        QTest::addColumn<QString>("twist");
        QTest::newRow("sold mostly before the period") << QStringLiteral("before");
        QTest::newRow("a line below nothing before the period") << QStringLiteral("negative");
        QTest::newRow("renamed in the period") << QStringLiteral("renamed");
        QTest::newRow("deleted in the period") << QStringLiteral("deleted");
        QTest::newRow("returned on two tills in a later period") << QStringLiteral("returned");
        QTest::newRow("a season past: every best seller sold before the period") << QStringLiteral("season");
    }

    void bestSellersOfAYearLessItsStartMatchTheRows()
    {
        QFETCH(QString, twist);
        StoreFixture s;
        qint64 now = StoreFixture::at(2025, 1, 2);
        s.db->setNowFunction([&] { return now; });
        QList<Row> items;
        for (int i = 0; i < 24; ++i)
            items << s.product(QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0')), 20 + i, 10);
        const Row star = s.product(QStringLiteral("Star"), 50, 30);
        // A sale every third day of the year, each product a few units in all.
        for (int d = 0; d < 360; d += 3) {
            now = StoreFixture::at(2025, 1, 2) + d * kDayMs;
            s.sell({StoreFixture::line(items[d / 3 % 24], 1 + d % 2), StoreFixture::line(items[(d / 3 + 7) % 24], 1)},
                   1e6);
        }
        // Sets the clock itself, so the calls may be dated in any order, before or after the sales
        // already made.
        auto sellStar = [&](QDate day, double qty) {
            now = startOf(day) + 10 * 3600000LL;
            return s.sell({StoreFixture::line(star, qty)}, 1e6);
        };
        if (twist == QLatin1String("before")) {
            // Star has 61 in the year but 1 in the period. Ranked by the year's figure it would
            // lead; less the 60 of January it must drop out of the ten.
            sellStar(QDate(2025, 1, 20), 60);
            sellStar(QDate(2025, 6, 1), 1);
        } else if (twist == QLatin1String("negative")) {
            // A pulled line below nothing in January: the year holds less of it than the period.
            const Row sale = sellStar(QDate(2025, 1, 20), 1);
            // The year holds -40 + 30 = -10 of Star while the period holds 30. A product cannot be
            // ruled out because its figure for the whole year is small, since what is taken away
            // may be negative.
            s.db->exec(QStringLiteral("UPDATE sale_items SET qty = -40 WHERE sale_id = ?"),
                       {sale.value(QStringLiteral("id"))});
            sellStar(QDate(2025, 6, 1), 30);
        } else if (twist == QLatin1String("renamed")) {
            // Sold under both names within the period. The last check wants the row called Star at
            // the head of the list despite the later name.
            sellStar(QDate(2025, 5, 1), 30);
            Row renamed = star;
            renamed.insert(QStringLiteral("name"), QStringLiteral("Star Gold"));
            s.db->saveProduct(renamed, false, 0);
            sellStar(QDate(2025, 7, 1), 30);
        } else if (twist == QLatin1String("deleted")) {
            // A product deleted after its sale must still appear among the best sellers of the
            // time it was sold in.
            sellStar(QDate(2025, 5, 1), 30);
            s.db->deleteProduct(star.value(QStringLiteral("id")).toString());
        } else if (twist == QLatin1String("season")) {
            // On 3 and 4 January each item sells 40 to 63 units, so by the year's figures all 24
            // stand above Star's 30. In the period none of them passes 15 and Star leads, so
            // looking at the year's first ten would miss it.
            for (int i = 0; i < 24; ++i) {
                now = StoreFixture::at(2025, 1, 3) + i * 3600000LL;
                s.sell({StoreFixture::line(items[i], 40 + i)}, 1e6);
            }
            sellStar(QDate(2025, 8, 1), 30);
        } else {
            // Sold in the period, taken back twice after it: once here and once as pulled from a
            // till that had not seen the first return.
            const Row sale = sellStar(QDate(2025, 3, 1), 30);
            const QString saleId = sale.value(QStringLiteral("id")).toString();
            const Row item = s.db->saleItems(saleId).first();
            now = StoreFixture::at(2026, 1, 10);
            QVERIFY(s.db->returnItems(saleId, {{item.value(QStringLiteral("id")).toString(), 8}}, QString(), true));
            // There is a single return at this point. Its copy gets a new id, so it is stored as a
            // second return and not as the same one again: 8 and 8 make 16 of the 30 sold.
            Row second = *s.db->selectOne(QStringLiteral("SELECT * FROM sale_returns WHERE sale_id = ?"), {saleId});
            second.insert(QStringLiteral("id"), newId());
            second.insert(QStringLiteral("updated_at"), StoreFixture::at(2026, 1, 11));
            s.db->applyPulled(QStringLiteral("sale_returns"), {second});
        }
        const qint64 from = startOf(QDate(2025, 2, 15)), to = endOf(QDate(2025, 12, 31));
        // More than one way to read the period must be on offer, or the subtraction this test is
        // about could not be chosen.
        QVERIFY(totals::plans(totals::buckets(s.db->connection()), from, to).size() > 1);
        // The second period runs to the end of January 2026 and so takes in the returns of 10 and
        // 11 January, whose sale lies in the year before.
        for (auto [a, b] : {std::pair{from, to}, std::pair{from, endOf(QDate(2026, 1, 31))}}) {
            const Row got = s.db->report(a, b);
            Row want;
            {
                AppDb::Transaction tx(*s.db);
                s.db->exec(QStringLiteral("DELETE FROM totals_periods"));
                want = s.db->report(a, b);
            }
            compareReports(got, want);
            QCOMPARE(got.value(QStringLiteral("top")).toList().size(), 10);
        }
        // The product sold before the period is not among the ten; sold in it, it leads them.
        const QVariantList top = s.db->report(from, to).value(QStringLiteral("top")).toList();
        QStringList names;
        for (const QVariant& r : top)
            names << r.toMap().value(QStringLiteral("name")).toString();
        // Star is missing in the one case where nearly all of its sales came before the period; in
        // the others it must be there and stand first.
        QCOMPARE(names.contains(QStringLiteral("Star")), twist != QLatin1String("before"));
        if (twist != QLatin1String("before"))
            QCOMPARE(names.first(), QStringLiteral("Star"));
    }

    void linePlansTakeAWholeBucketLessWhatLiesOutside_data()
    {
        QTest::addColumn<QList<totals::Bucket>>("buckets");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QList<totals::Span>>("raw");
        using S = totals::Span;
        auto b = [](const char* period, qint64 min, qint64 max) {
            return totals::Bucket{QString::fromLatin1(period), min, max};
        };
        auto p = [](const char* list) { return QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts); };
        // Costs: a year's rows are 12, a month's its number; a span's lines are its length.
        const QList<totals::Bucket> year{b("Y2025", 100, 399), b("M2025-01", 100, 190), b("M2025-02", 200, 290),
                                         b("M2025-03", 300, 399)};
        // February and March cost 2 + 3 and the 9 lines between them make 14. The year less
        // January would cost 12 + 1 and the 9 lines from 191 to 199, together 22.
        QTest::newRow("the months are cheaper")
            << year << qint64(200) << qint64(399) << p("+M2025-02 +M2025-03") << QList<S>{{291, 299, 1}};
        QList<totals::Bucket> bigMonths = year;
        // The new names raise the cost of these two months to 9 and 8. With the gaps of 9 lines
        // before each they come to 35, while the year less January costs 12 + 1 = 13 and leaves no
        // lines, as the period starts right after January's last row.
        bigMonths[2].period = QStringLiteral("M2025-09");
        bigMonths[3].period = QStringLiteral("M2025-08");
        QTest::newRow("the year less January")
            << bigMonths << qint64(191) << qint64(399) << p("+Y2025 -M2025-01") << QList<S>{};
        // Reading 210 to 280 directly takes 71 lines. The month costs 2 and the 10 lines to take
        // off at each end make 22, so it is cheaper; the sign -1 marks lines that are subtracted.
        QTest::newRow("a month cut at both ends")
            << year << qint64(210) << qint64(280) << p("+M2025-02") << QList<S>{{200, 209, -1}, {281, 290, -1}};
        // Six lines against 2 + 10 + 75 = 87 for the month less its ends.
        QTest::newRow("a short stretch is read as it is")
            << year << qint64(210) << qint64(215) << p("") << QList<S>{{210, 215, 1}};
        // Two years that overlap (a changed zone) are never taken whole.
        const QList<totals::Bucket> shifted{b("Y2025", 100, 205), b("Y2026", 200, 260)};
        // Both years have rows between 200 and 205, and a row's time no longer tells which year
        // counted it. Lines outside the period could then be taken from the wrong year, so the 101
        // moments are read directly.
        QTest::newRow("overlapping years") << shifted << qint64(150) << qint64(250) << p("") << QList<S>{{150, 250, 1}};
    }

    void linePlansTakeAWholeBucketLessWhatLiesOutside()
    {
        QFETCH(QList<totals::Bucket>, buckets);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(QStringList, parts);
        QFETCH(QList<totals::Span>, raw);
        const QList<totals::Plan> plans = totals::plans(buckets, from, to);
        // cheapest returns an index into the list of plans. The two functions give it the price of
        // a bucket and of a span, so the choice rests on fixed numbers and needs no database.
        const totals::Plan& best = plans[totals::cheapest(
            plans,
            [](const QString& period) {
                // The part after the last dash is the month, so M2025-03 costs 3.
                return period.startsWith(QLatin1Char('Y')) ? 12.0 : period.section(QLatin1Char('-'), -1).toDouble();
            },
            [](const totals::Span& s) { return double(s.to - s.from + 1); })];
        // Sign and name are joined into one text, so a bucket added where it should be subtracted
        // fails the comparison. The order of the parts counts too.
        QStringList got;
        for (const totals::Part& part : best.parts)
            got << (part.sign > 0 ? QStringLiteral("+") : QStringLiteral("-")) + part.period;
        QCOMPARE(got, parts);
        QCOMPARE(best.raw, raw);
    }

    void coverUsesOnlyBucketsWhollyInsideAndApart_data()
    {
        QTest::addColumn<QList<totals::Bucket>>("buckets");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<QStringList>("periods");
        QTest::addColumn<QList<totals::Range>>("raw");
        using R = totals::Range;
        // The two numbers are the times of the bucket's first and last row, both included, and
        // need not reach the ends of the calendar period.
        auto b = [](const char* period, qint64 min, qint64 max) {
            return totals::Bucket{QString::fromLatin1(period), min, max};
        };
        auto p = [](const char* list) { return QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts); };
        const QList<totals::Bucket> plain{b("Y2025", 100, 199), b("M2025-01", 100, 149), b("M2025-02", 150, 199),
                                          b("Y2026", 200, 260)};
        // The year takes the place of its two months, which are not listed again. 2026 reaches to
        // 260, past the end, so its rows up to 210 are read one by one.
        QTest::newRow("whole year") << plain << qint64(90) << qint64(210) << p("Y2025")
                                    << QList<R>{{90, 99}, {200, 210}};
        QTest::newRow("year not inside: month")
            << plain << qint64(120) << qint64(199) << p("M2025-02") << QList<R>{{120, 149}};
        QTest::newRow("exactly the bucket") << plain << qint64(100) << qint64(199) << p("Y2025") << QList<R>{};
        // One row at 260 lies past the end at 259, and that is enough to keep the whole year 2026
        // from being used.
        QTest::newRow("a row after the end") << plain << qint64(200) << qint64(259) << p("") << QList<R>{{200, 259}};
        QTest::newRow("both years") << plain << qint64(0) << qint64(1000) << p("Y2025 Y2026")
                                    << QList<R>{{0, 99}, {261, 1000}};
        // A time zone change made two years overlap: neither is used, their months still are.
        const QList<totals::Bucket> shifted{b("Y2025", 100, 205), b("Y2026", 200, 260), b("M2025-12", 150, 205),
                                            b("M2026-01", 206, 260)};
        QTest::newRow("overlapping years")
            << shifted << qint64(0) << qint64(300) << p("M2025-12 M2026-01") << QList<R>{{0, 149}, {261, 300}};
        QTest::newRow("empty period") << plain << qint64(50) << qint64(40) << p("") << QList<R>{};
        // Days fill what the months leave; the rows between two days are read one by one.
        const QList<totals::Bucket> days{
            b("Y2025", 100, 400),       b("M2025-01", 100, 190),    b("M2025-02", 200, 290),
            b("M2025-03", 300, 400),    b("D2025-01-30", 100, 150), b("D2025-01-31", 160, 190),
            b("D2025-02-01", 200, 250), b("D2025-02-02", 260, 290), b("D2025-03-01", 300, 400)};
        // The parts come out in order of time with kinds mixed. 30 January starts at 100, before
        // the period, and 1 March ends at 400, after it, so both stay out. February's days are not
        // listed beside their month.
        QTest::newRow("month and days") << days << qint64(155) << qint64(320) << p("D2025-01-31 M2025-02")
                                        << QList<R>{{155, 159}, {191, 199}, {291, 320}};
        QTest::newRow("days only, gaps between") << days << qint64(101) << qint64(255) << p("D2025-01-31 D2025-02-01")
                                                 << QList<R>{{101, 159}, {191, 199}, {251, 255}};
        // The same period as two rows up, but the test looks for this exact name to leave days
        // out, so it must change in both places. The rows of 31 January then join one range, 155
        // to 199.
        QTest::newRow("without days") << days << qint64(155) << qint64(320) << p("M2025-02")
                                      << QList<R>{{155, 199}, {291, 320}};
    }

    void coverUsesOnlyBucketsWhollyInsideAndApart()
    {
        QFETCH(QList<totals::Bucket>, buckets);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(QStringList, periods);
        QFETCH(QList<totals::Range>, raw);
        // The letters passed to cover are the kinds of bucket it may use, so leaving out D shows
        // what happens to the days: they are read from the rows.
        const bool days = QString::fromLatin1(QTest::currentDataTag()) != QLatin1String("without days");
        const totals::Cover c = totals::cover(buckets, from, to, days ? "YMD" : "YM");
        QCOMPARE(c.periods, periods);
        QCOMPARE(c.raw, raw);
    }
};

// Starts the tests with a core application, so no display is needed. The include below it is
// required because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestReportTotals)
#include "tst_report_totals.moc"
