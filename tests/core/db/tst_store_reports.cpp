/*
 * Tests the figures of the period report, the seven-day series, the receivables and the stock
 * value. ReportShop adds to the store fixture a clock that the tests move by assigning to now, a
 * sale with known amounts, and a report over one day. Sales are written first, the clock is moved
 * where a later day matters, and the reports are then checked against sums worked out by hand.
 */
#include "store_fixture.h"

using namespace tovik;
using namespace tovik::test;

namespace {

double fig(const Row& report, const char* key) { return num0(report.value(QString::fromLatin1(key))); }

struct ReportShop : StoreFixture {
    // The store reads this member each time it asks for the time, so a test sets it before the
    // write that should carry that date.
    qint64 now = at(2026, 6, 10);
    ReportShop()
    {
        // The lambda holds this, so a ReportShop must stay where it was built and not be copied or
        // moved.
        db->setNowFunction([this] { return now; });
    }
    // 3 units at 100 (cost 60), bill discount 30, tax 10 %.
    Row standardSale(bool inclusive, double tendered = 1000, const QString& customer = QString())
    {
        // Each call creates another product, so a test that calls this twice has two lamps.
        const Row p = product(QStringLiteral("Lamp"), 100, 60, {{QStringLiteral("tax_rate"), QStringLiteral("10")}});
        return db->completeSale(QString(), customer, {line(p, 3)}, QStringLiteral("cash"), inclusive, 30, tendered, 0);
    }
    // Ends one millisecond before the next midnight, so a sale made at midnight is counted in one
    // day only.
    Row dayReport(int y, int m, int d) { return db->report(at(y, m, d, 0), at(y, m, d, 0) + 24 * 3600 * 1000 - 1); }
};

} // namespace

class TestStoreReports : public QObject {
    Q_OBJECT

private slots:
    void emptyPeriod()
    {
        ReportShop s;
        const Row r = s.db->report(0, s.now);
        QCOMPARE(r.value(QStringLiteral("count")).toLongLong(), 0);
        for (const char* key :
             {"sales", "discount", "credit", "tax", "returns", "gross_profit", "expenses", "net_profit"})
            QCOMPARE(fig(r, key), 0.0);
        QVERIFY(r.value(QStringLiteral("top")).toList().isEmpty());
        QVERIFY(r.value(QStringLiteral("by_cashier")).toList().isEmpty());
    }

    void saleFigures_data()
    {
        QTest::addColumn<bool>("inclusive");
        QTest::addColumn<double>("sales");
        QTest::addColumn<double>("tax");
        QTest::addColumn<double>("grossProfit");
        // 300 less 30 is 270, and 10 % on top gives 27 tax and 297 in sales. Profit leaves the tax
        // out: 270 - 3 x 60 = 90.
        QTest::newRow("tax added") << false << 297.0 << 27.0 << 90.0;
        // Here the 270 already holds the tax: 270 x 10 / 110 = 24.55, which leaves 245.45 and,
        // less the cost of 180, a profit of 65.45.
        QTest::newRow("prices include tax") << true << 270.0 << 24.55 << 65.45;
    }
    void saleFigures()
    {
        QFETCH(bool, inclusive);
        QFETCH(double, sales);
        QFETCH(double, tax);
        QFETCH(double, grossProfit);
        ReportShop s;
        s.standardSale(inclusive);
        s.db->addCash(QStringLiteral("expense"), false, QStringLiteral("tea"), 15);
        s.db->addCash(QStringLiteral("rent"), false, QString(), 500); // not an expense in reports
        const Row r = s.dayReport(2026, 6, 10);
        QCOMPARE(r.value(QStringLiteral("count")).toLongLong(), 1);
        QCOMPARE(fig(r, "sales"), sales);
        QCOMPARE(fig(r, "discount"), 30.0);
        QCOMPARE(fig(r, "tax"), tax);
        QCOMPARE(fig(r, "gross_profit"), grossProfit);
        QCOMPARE(fig(r, "expenses"), 15.0);
        QCOMPARE(fig(r, "net_profit"), grossProfit - 15);
        // 1000 was tendered, but only the total counts as paid, so the credit is 0 and not
        // negative.
        QCOMPARE(fig(r, "credit"), 0.0);
    }

    void returnOnALaterDay()
    {
        ReportShop s;
        // The customer id matches no saved customer; the sale needs one here only to be made on
        // credit.
        const Row sale = s.standardSale(false, 100, newId());
        const QString saleId = sale.value(QStringLiteral("id")).toString();
        s.now = ReportShop::at(2026, 6, 12);
        const QString item = s.db->saleItems(saleId).first().value(QStringLiteral("id")).toString();
        const auto ret = s.db->returnItems(saleId, {{item, 1}}, QString(), true);
        // One of three units: 100 less its 10 of the discount, plus 9 tax.
        QCOMPARE(num0(ret->value(QStringLiteral("amount"))), 99.0);

        const Row saleDay = s.dayReport(2026, 6, 10);
        // Sales and profit of the day of sale stay as they were; the return is booked on the day
        // it happens.
        QCOMPARE(fig(saleDay, "sales"), 297.0);
        QCOMPARE(fig(saleDay, "gross_profit"), 90.0);
        // Owed 197 at the time of sale, 99 of it taken off by the later return.
        QCOMPARE(fig(saleDay, "credit"), 98.0);

        const Row returnDay = s.dayReport(2026, 6, 12);
        QCOMPARE(returnDay.value(QStringLiteral("count")).toLongLong(), 0);
        // The return is the only event of this day, so its figures go negative. Profit falls by a
        // third of the sale's 90, and the count stays 0 because a return is not a sale.
        QCOMPARE(fig(returnDay, "sales"), -99.0);
        QCOMPARE(fig(returnDay, "returns"), 99.0);
        QCOMPARE(fig(returnDay, "gross_profit"), -30.0);
        QCOMPARE(fig(returnDay, "tax"), -9.0);
        QCOMPARE(fig(returnDay, "discount"), -10.0);

        const QList<AppDb::DayFigures> week = s.db->dailySeries();
        // Seven days ending today, oldest first, so with 12 June as the last entry 10 June is at
        // index 4. Days without a sale still have an entry, as index 5 shows.
        QCOMPARE(week.size(), 7);
        QCOMPARE(week.last().day, QDate(2026, 6, 12));
        QCOMPARE(week[4].day, QDate(2026, 6, 10));
        QCOMPARE(week[4].sales, 297.0);
        QCOMPARE(week[4].profit, 90.0);
        QCOMPARE(week[6].sales, -99.0);
        QCOMPARE(week[6].profit, -30.0);
        QCOMPARE(week[5].sales, 0.0);

        // A voided sale is gone from every figure, its returns with it.
        s.db->voidSale(saleId);
        for (const Row& r : {s.dayReport(2026, 6, 10), s.dayReport(2026, 6, 12)}) {
            QCOMPARE(r.value(QStringLiteral("count")).toLongLong(), 0);
            for (const char* key : {"sales", "credit", "tax", "returns", "gross_profit", "discount"})
                QCOMPARE(fig(r, key), 0.0);
        }
        for (const AppDb::DayFigures& d : s.db->dailySeries()) {
            QCOMPARE(d.sales, 0.0);
            QCOMPARE(d.profit, 0.0);
        }
    }

    void topProductsAndCashiers()
    {
        ReportShop s;
        // Nine products with 10 units sold each, then Z with 8 and X with 12, make eleven
        // candidates for ten places.
        for (int i = 1; i <= 9; ++i)
            s.sell({StoreFixture::line(s.product(QStringLiteral("P%1").arg(i), 1), 10)}, 100);
        s.sell({StoreFixture::line(s.product(QStringLiteral("Z"), 1), 8)}, 100, QString(), 0, QStringLiteral("Ali"));
        const Row x = s.product(QStringLiteral("X"), 1, 0.5);
        const Row sale = s.sell({StoreFixture::line(x, 12)}, 100, QString(), 0, QStringLiteral("Ali"));
        const QString saleId = sale.value(QStringLiteral("id")).toString();
        const QString item = s.db->saleItems(saleId).first().value(QStringLiteral("id")).toString();
        // Leaves X with 7 units, fewer than Z.
        s.db->returnItems(saleId, {{item, 5}}, QString(), true);

        const Row r = s.dayReport(2026, 6, 10);
        const QVariantList top = r.value(QStringLiteral("top")).toList();
        // X gets in on the 12 sold, before its return is taken off, and so pushes out Z with 8.
        // The order goes by what remains: X has 7 against 10 for the others and comes last, with a
        // profit of 7 x 0.5 = 3.5.
        QCOMPARE(top.size(), 10);
        const Row last = top.last().toMap();
        QCOMPARE(last.value(QStringLiteral("name")).toString(), QStringLiteral("X"));
        QCOMPARE(num0(last.value(QStringLiteral("qty"))), 7.0);
        QCOMPARE(num0(last.value(QStringLiteral("revenue"))), 7.0);
        QCOMPARE(num0(last.value(QStringLiteral("profit"))), 3.5);
        for (const QVariant& v : top)
            QVERIFY(v.toMap().value(QStringLiteral("name")).toString() != QStringLiteral("Z"));

        const QVariantList cashiers = r.value(QStringLiteral("by_cashier")).toList();
        QCOMPARE(cashiers.size(), 2);
        // Sales without a cashier name are listed as Owner.
        QCOMPARE(cashiers[0].toMap().value(QStringLiteral("cashier")).toString(), QStringLiteral("Owner"));
        QCOMPARE(cashiers[0].toMap().value(QStringLiteral("n")).toInt(), 9);
        QCOMPARE(num0(cashiers[0].toMap().value(QStringLiteral("total"))), 90.0);
        QCOMPARE(cashiers[1].toMap().value(QStringLiteral("cashier")).toString(), QStringLiteral("Ali"));
        // 8 + 12 = 20: the returned 5 are not taken off a cashier's total.
        QCOMPARE(num0(cashiers[1].toMap().value(QStringLiteral("total"))), 20.0);
    }

    void receivablesCountOnlyWhatIsOwed()
    {
        ReportShop s;
        const Row p = s.product(QStringLiteral("Rice"), 300);
        const QString owes = s.db->saveCustomer({{QStringLiteral("name"), QStringLiteral("A")}});
        const QString inCredit = s.db->saveCustomer({{QStringLiteral("name"), QStringLiteral("B")}});
        const QString settled = s.db->saveCustomer({{QStringLiteral("name"), QStringLiteral("C")}});
        const QString deleted = s.db->saveCustomer({{QStringLiteral("name"), QStringLiteral("D")}});
        s.sell({StoreFixture::line(p, 1)}, 0, owes);
        s.db->receivePayment(inCredit, 50);
        s.sell({StoreFixture::line(p, 1)}, 300, settled);
        s.sell({StoreFixture::line(p, 1)}, 0, deleted);
        s.db->deleteCustomer(deleted);
        // Only the first customer's 300 counts. Setting off the 50 in credit would give 250, and
        // including the deleted customer would give 600.
        QCOMPARE(s.db->receivables(), 300.0);
    }

    void stockValueIgnoresNegativeStock()
    {
        ReportShop s;
        const Row a = s.product(QStringLiteral("A"), 15, 10);
        const Row b = s.product(QStringLiteral("B"), 50, 40);
        const Row gone = s.product(QStringLiteral("C"), 1, 1);
        s.db->saveProduct(a, false, 3);
        s.db->saveProduct(b, false, -2);
        s.db->saveProduct(gone, false, 100);
        s.db->deleteProduct(gone.value(QStringLiteral("id")).toString());
        const Row v = s.db->stockValue();
        // Only product A counts: 3 x 10 and 3 x 15. B's -2 units add nothing instead of taking 80
        // off the cost, and the deleted product's 100 units are left out.
        QCOMPARE(num0(v.value(QStringLiteral("cost"))), 30.0);
        QCOMPARE(num0(v.value(QStringLiteral("retail"))), 45.0);
    }

    void weekAcrossAMonthEnd()
    {
        ReportShop s;
        s.now = ReportShop::at(2026, 2, 28, 9);
        const Row p = s.product(QStringLiteral("A"), 40, 10);
        s.sell({StoreFixture::line(p, 1)}, 40);
        s.now = ReportShop::at(2026, 3, 3, 20);
        s.sell({StoreFixture::line(p, 2)}, 80);
        const QList<AppDb::DayFigures> week = s.db->dailySeries();
        QCOMPARE(week.size(), 7);
        // Six days back from 3 March is 25 February, as February 2026 has 28 days; the month
        // changes between index 3 and index 4.
        QCOMPARE(week.first().day, QDate(2026, 2, 25));
        QCOMPARE(week[3].day, QDate(2026, 2, 28));
        QCOMPARE(week[3].sales, 40.0);
        QCOMPARE(week[3].profit, 30.0);
        QCOMPARE(week[4].day, QDate(2026, 3, 1));
        QCOMPARE(week.last().sales, 80.0);
        QCOMPARE(week.last().profit, 60.0);
    }
};

QTEST_GUILESS_MAIN(TestStoreReports)
#include "tst_store_reports.moc"
