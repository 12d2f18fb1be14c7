/*
 * Tests the life of a sale: completing it, numbering it, returning some of its items and voiding
 * it. Each test goes through the public calls of the store and then reads the tables to see that
 * the sale, its items, the stock moves and the cash entries agree. Returns and voids need a stored
 * sale, and item ids come from saleItems(), so the tests sell first and look those ids up. The
 * tests of voidId and returnValue use no store.
 */
#include "store_fixture.h"

#include <QSignalSpy>

using namespace tovik;
using namespace tovik::test;

class TestStoreSales : public QObject {
    Q_OBJECT

private slots:
    void completeSaleAmounts_data()
    {
        // Each line: price, and its tax rate ("" = the default, "x" = not taxable).
        QTest::addColumn<QList<double>>("prices");
        QTest::addColumn<QStringList>("rates");
        QTest::addColumn<bool>("inclusive");
        QTest::addColumn<double>("discount");
        QTest::addColumn<double>("tendered");
        QTest::addColumn<double>("tax");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("change");
        // The discount of 20 is spread over both lines, 10 each, so tax falls on 90 only: 9. The
        // total is 200 - 20 + 9 = 189.
        QTest::newRow("taxed and tax-free, discount 20")
            << QList<double>{100, 100} << QStringList{QStringLiteral("10"), QStringLiteral("x")} << false << 20.0
            << 189.0 << 9.0 << 189.0 << 189.0 << 0.0;
        // The tax is already in the price: 117 x 17 / 117 = 17, and the total stays 117.
        QTest::newRow("inclusive 17 %") << QList<double>{117} << QStringList{QStringLiteral("17")} << true << 0.0
                                        << 117.0 << 17.0 << 117.0 << 117.0 << 0.0;
        // Paid stops at the total of 420; the remaining 80 is change.
        QTest::newRow("tendered above total") << QList<double>{420} << QStringList{QStringLiteral("0")} << false << 0.0
                                              << 500.0 << 0.0 << 420.0 << 420.0 << 80.0;
        QTest::newRow("credit, nothing tendered") << QList<double>{420} << QStringList{QStringLiteral("0")} << false
                                                  << 0.0 << 0.0 << 0.0 << 420.0 << 0.0 << 0.0;
        // Paid is never below 0, so a negative amount acts as plain credit, though the sale still
        // reports the -5 as tendered.
        QTest::newRow("negative tendered") << QList<double>{420} << QStringList{QStringLiteral("0")} << false << 0.0
                                           << -5.0 << 0.0 << 420.0 << 0.0 << 0.0;
        // The total stops at 0 and not at -20. With nothing to pay, the whole 10 comes back as
        // change, and the default rate finds nothing to tax.
        QTest::newRow("discount above subtotal") << QList<double>{30} << QStringList{QStringLiteral("")} << false
                                                 << 50.0 << 10.0 << 0.0 << 0.0 << 0.0 << 10.0;
    }
    void completeSaleAmounts()
    {
        QFETCH(QList<double>, prices);
        QFETCH(QStringList, rates);
        QFETCH(bool, inclusive);
        QFETCH(double, discount);
        QFETCH(double, tendered);
        QFETCH(double, tax);
        QFETCH(double, total);
        QFETCH(double, paid);
        QFETCH(double, change);
        StoreFixture s;
        QList<CartLine> lines;
        for (int i = 0; i < prices.size(); ++i) {
            QVariantMap extra;
            if (rates[i] == QStringLiteral("x"))
                extra.insert(QStringLiteral("taxable"), 0);
            else
                extra.insert(QStringLiteral("tax_rate"), rates[i]);
            // One product per price, each sold once, so the prices are also the line totals.
            lines << StoreFixture::line(s.product(QStringLiteral("P%1").arg(i), prices[i], 1, extra), 1);
        }
        // Created after the products are saved, so that only the sale is counted. It writes to
        // several tables but must announce one change.
        QSignalSpy bumps(s.db.get(), &AppDb::changed);
        const Row sale =
            s.db->completeSale(QString(), QString(), lines, QStringLiteral("card"), inclusive, discount, tendered, 5);
        QCOMPARE(bumps.count(), 1);
        QCOMPARE(num0(sale.value(QStringLiteral("tax"))), tax);
        QCOMPARE(num0(sale.value(QStringLiteral("total"))), total);
        QCOMPARE(num0(sale.value(QStringLiteral("paid"))), paid);
        QCOMPARE(num0(sale.value(QStringLiteral("change"))), change);
        QCOMPARE(num0(sale.value(QStringLiteral("tendered"))), tendered);

        const QString id = sale.value(QStringLiteral("id")).toString();
        // Read back from the table, since the row returned by completeSale() could differ from
        // what was stored.
        const Row stored = *s.db->selectOne(QStringLiteral("SELECT * FROM sales WHERE id = ?"), {id});
        QCOMPARE(num0(stored.value(QStringLiteral("total"))), total);
        QCOMPARE(stored.value(QStringLiteral("tax_incl")).toInt(), inclusive ? 1 : 0);
        // A sale made with an empty customer id stores NULL, not an empty text.
        QVERIFY(stored.value(QStringLiteral("customer_id")).isNull());
        // The owner's sale carries '' as cashier, not NULL.
        QCOMPARE(s.db->scalar(QStringLiteral("SELECT typeof(cashier) FROM sales WHERE id = ?"), {id}).toString(),
                 QStringLiteral("text"));
        QCOMPARE(s.db->saleItems(id).size(), prices.size());
        QCOMPARE(
            s.db->scalar(QStringLiteral("SELECT COUNT(*) FROM stock_moves WHERE ref_id = ? AND reason = 'sale'"), {id})
                .toInt(),
            prices.size());
        const Rows cash = s.db->select(QStringLiteral("SELECT * FROM cash_entries WHERE ref_id = ?"), {id});
        // A pure credit sale leaves no cash entry, not one of 0. Otherwise the entry holds what
        // was paid and not what was tendered: 420, not 500.
        QCOMPARE(cash.size(), paid > 0 ? 1 : 0);
        if (!cash.isEmpty()) {
            QCOMPARE(num0(cash.first().value(QStringLiteral("amount"))), paid);
            QCOMPARE(cash.first().value(QStringLiteral("note")).toString(),
                     QStringLiteral("Invoice %1 (card)").arg(sale.value(QStringLiteral("invoice_no")).toString()));
        }
    }

    void saleItemsKeepNetPriceCostAndRate()
    {
        StoreFixture s;
        const Row a = s.product(QStringLiteral("A"), 100, 60, {{QStringLiteral("tax_rate"), QStringLiteral("17")}});
        const Row b = s.product(QStringLiteral("B"), 50, 0, {{QStringLiteral("taxable"), 0}});
        // The 20 is a discount on the whole line of two units, so the stored unit price is (200 -
        // 20) / 2 = 90.
        const Row sale = s.db->completeSale(QStringLiteral("Ali"), QString(),
                                            {StoreFixture::line(a, 2, 20), StoreFixture::line(b, 1)},
                                            QStringLiteral("cash"), false, 0, 1000, 10);
        Rows items = s.db->saleItems(sale.value(QStringLiteral("id")).toString());
        QCOMPARE(items.size(), 2);
        QCOMPARE(num0(items[0].value(QStringLiteral("price"))), 90.0);
        QCOMPARE(num0(items[0].value(QStringLiteral("cost"))), 60.0);
        QCOMPARE(items[0].value(QStringLiteral("tax_rate")).toString(), QStringLiteral("17.0"));
        // The product is not taxable, so its line stores a rate of 0 and not the 10 passed to the
        // sale.
        QCOMPARE(items[1].value(QStringLiteral("tax_rate")).toString(), QStringLiteral("0.0"));
        QCOMPARE(sale.value(QStringLiteral("cashier")).toString(), QStringLiteral("Ali"));
        // The product had no stock; selling is allowed to take it below zero.
        QCOMPARE(s.stockOf(a.value(QStringLiteral("id")).toString()), -2.0);
    }

    void invoiceNumbersAcrossMidnight()
    {
        StoreFixture s;
        // Two seconds before midnight at a month's end, so the later step changes both day and
        // month in the number.
        qint64 now = StoreFixture::at(2026, 3, 31, 23, 59, 58);
        s.db->setNowFunction([&] { return now; });
        const Row p = s.product(QStringLiteral("A"), 10);
        // Another device's sale today does not move this device's count.
        s.db->exec(
            QStringLiteral("INSERT INTO sales (id, invoice_no, device_id, updated_at) VALUES (?, 'x', 'other', ?)"),
            {newId(), now});
        // Sells one unit at the current value of now and gives back its number: date as yymmdd,
        // device, then the day's count.
        auto invoice = [&] {
            return s.sell({StoreFixture::line(p, 1)}, 10).value(QStringLiteral("invoice_no")).toString();
        };
        QCOMPARE(invoice(), QStringLiteral("260331-A1B-001"));
        QCOMPARE(invoice(), QStringLiteral("260331-A1B-002"));
        now = StoreFixture::at(2026, 4, 1, 0, 0, 1);
        // The first sale of a new day starts again at 001.
        QCOMPARE(invoice(), QStringLiteral("260401-A1B-001"));
        // A voided sale still holds its number.
        s.db->voidSale(s.db->sales(now, now).first().value(QStringLiteral("id")).toString());
        QCOMPARE(invoice(), QStringLiteral("260401-A1B-002"));
        // Asks for the next number without selling: 003, as the voided 001 still counts.
        QCOMPARE(s.db->_nextInvoiceNo(now), QStringLiteral("260401-A1B-003"));
    }

    void creditReturnTakesOffWhatIsOwedFirst()
    {
        StoreFixture s;
        const Row p = s.product(QStringLiteral("A"), 100, 40);
        // 300 less 100 paid leaves 200 owed.
        const Row sale = s.sell({StoreFixture::line(p, 3)}, 100, newId());
        const QString saleId = sale.value(QStringLiteral("id")).toString();
        const QString itemId = s.db->saleItems(saleId).first().value(QStringLiteral("id")).toString();

        auto first = s.db->returnItems(saleId, {{itemId, 1}}, QString(), true);
        QVERIFY(first);
        QCOMPARE(num0(first->value(QStringLiteral("amount"))), 100.0);
        // The whole 100 comes off the debt, which falls to 100, so no money is handed back and no
        // refund is booked.
        QCOMPARE(num0(first->value(QStringLiteral("credit_adj"))), 100.0);
        QCOMPARE(num0(first->value(QStringLiteral("cash"))), 0.0);
        QCOMPARE(s.db->scalar(QStringLiteral("SELECT COUNT(*) FROM cash_entries WHERE category = 'refund'")).toInt(),
                 0);

        auto rest = s.db->returnItems(saleId, {{itemId, 2}}, QStringLiteral("Exchange"), true);
        QVERIFY(rest);
        QCOMPARE(num0(rest->value(QStringLiteral("amount"))), 200.0);
        // Only 100 is still owed, so the return of 200 is split: 100 clears the debt and 100 is
        // paid out in cash.
        QCOMPARE(num0(rest->value(QStringLiteral("credit_adj"))), 100.0);
        QCOMPARE(num0(rest->value(QStringLiteral("cash"))), 100.0);
        const Rows refunds = s.db->select(QStringLiteral("SELECT * FROM cash_entries WHERE category = 'refund'"));
        QCOMPARE(refunds.size(), 1);
        QCOMPARE(num0(refunds.first().value(QStringLiteral("amount"))), 100.0);
        QCOMPARE(refunds.first().value(QStringLiteral("note")).toString(),
                 QStringLiteral("Return invoice %1: A x 2.0").arg(sale.value(QStringLiteral("invoice_no")).toString()));
        // 1 + 2 from the two returns. Stock went from 0 to -3 at the sale and is back at 0.
        QCOMPARE(s.db->returnedQty(saleId).value(itemId), 3.0);
        QCOMPARE(s.stockOf(p.value(QStringLiteral("id")).toString()), 0.0);
        const Rows returns = s.db->saleReturns(saleId);
        QCOMPARE(returns.size(), 2);
        // Returns are listed oldest first, so the exchange is second. The first one carries the
        // cost of its one unit, 40.
        QCOMPARE(returns[1].value(QStringLiteral("note")).toString(), QStringLiteral("Exchange"));
        QCOMPARE(num0(returns[0].value(QStringLiteral("cost_total"))), 40.0);
        // Nothing is left to return.
        QVERIFY_THROWS_EXCEPTION(DbError, s.db->returnItems(saleId, {{itemId, 1}}, QString(), true));
    }

    void failingReturnWritesNothing_data()
    {
        QTest::addColumn<bool>("sameLineTwice");
        QTest::addColumn<bool>("voided");
        QTest::addColumn<QString>("message");
        // The first line is fine by itself, so a return that wrote line by line would leave half
        // of it behind.
        QTest::newRow("second line too many") << false << false << QStringLiteral("Cannot return more than was sold");
        // 2 and 1 of the same item each fit within the 2 sold, but not together, so the quantities
        // have to be added up before they are checked.
        QTest::newRow("same line twice") << true << false << QStringLiteral("Cannot return more than was sold");
        // This case uses the same excessive quantities as the first one, so the message also shows
        // that the void is checked before the quantities.
        QTest::newRow("voided sale") << false << true << QStringLiteral("This sale was voided");
    }
    void failingReturnWritesNothing()
    {
        QFETCH(bool, sameLineTwice);
        QFETCH(bool, voided);
        QFETCH(QString, message);
        StoreFixture s;
        const Row a = s.product(QStringLiteral("A"), 10);
        const Row b = s.product(QStringLiteral("B"), 20);
        const QString saleId =
            s.sell({StoreFixture::line(a, 2), StoreFixture::line(b, 1)}, 100).value(QStringLiteral("id")).toString();
        const Rows items = s.db->saleItems(saleId);
        const QString itemA = items[0].value(QStringLiteral("id")).toString();
        const QString itemB = items[1].value(QStringLiteral("id")).toString();
        if (voided)
            QVERIFY(s.db->voidSale(saleId));
        const AppDb::ReturnQuantities q = sameLineTwice ? AppDb::ReturnQuantities{{itemA, 2}, {itemA, 1}}
                                                        : AppDb::ReturnQuantities{{itemA, 1}, {itemB, 2}};
        // Taken after the void, which writes rows of its own.
        const int moves = s.count(QStringLiteral("stock_moves"));
        const int cash = s.count(QStringLiteral("cash_entries"));
        const int changes = s.db->changes();
        // A try block and not the throws macro, because the message is compared as well.
        try {
            s.db->returnItems(saleId, q, QString(), true);
            QFAIL("the return should fail");
        } catch (const DbError& e) {
            QCOMPARE(e.message(), message);
        }
        QCOMPARE(s.count(QStringLiteral("sale_returns")), 0);
        QCOMPARE(s.count(QStringLiteral("stock_moves")), moves);
        QCOMPARE(s.count(QStringLiteral("cash_entries")), cash);
        QCOMPARE(s.db->changes(), changes);
        // The store is usable afterwards: no transaction was left open.
        if (!voided)
            QVERIFY(s.db->returnItems(saleId, {{itemA, 1}}, QString(), true));
    }

    void returnWithoutRestockAndUnknownLines()
    {
        StoreFixture s;
        const Row a = s.product(QStringLiteral("A"), 10, 4);
        const QString saleId = s.sell({StoreFixture::line(a, 2)}, 20).value(QStringLiteral("id")).toString();
        const QString item = s.db->saleItems(saleId).first().value(QStringLiteral("id")).toString();
        const int moves = s.count(QStringLiteral("stock_moves"));
        const int changes = s.db->changes();
        // An unknown item and a quantity of 0 are skipped, and when no line remains the answer is
        // empty: no exception and nothing written.
        QVERIFY(!s.db->returnItems(saleId, {{newId(), 1}, {item, 0}}, QString(), true));
        QCOMPARE(s.db->changes(), changes);
        auto r = s.db->returnItems(saleId, {{item, 1}}, QString(), false);
        QVERIFY(r);
        // The goods do not come back, so there is no stock move and the return carries no cost.
        // The customer still gets the full 10.
        QCOMPARE(s.count(QStringLiteral("stock_moves")), moves);
        QCOMPARE(num0(s.db->saleReturns(saleId).first().value(QStringLiteral("cost_total"))), 0.0);
        QCOMPARE(num0(r->value(QStringLiteral("cash"))), 10.0);
    }

    void voidAfterReturn()
    {
        StoreFixture s;
        const Row p = s.product(QStringLiteral("A"), 100);
        const QString pid = p.value(QStringLiteral("id")).toString();
        // Sets the stock to 10. Selling 3 leaves 7 and the return of 1 makes it 8.
        s.db->saveProduct(p, false, 10);
        const QString saleId = s.sell({StoreFixture::line(p, 3)}, 300).value(QStringLiteral("id")).toString();
        const QString item = s.db->saleItems(saleId).first().value(QStringLiteral("id")).toString();
        QVERIFY(s.db->returnItems(saleId, {{item, 1}}, QString(), true));
        QCOMPARE(s.stockOf(pid), 8.0);

        QSignalSpy bumps(s.db.get(), &AppDb::changed);
        QVERIFY(s.db->voidSale(saleId));
        QCOMPARE(bumps.count(), 1);
        // The void brings back only the 2 units still with the customer; putting back all 3 would
        // give 11.
        QCOMPARE(s.stockOf(pid), 10.0);
        // The ids of rows written by a void are derived from the sale, so they can be looked up
        // without searching. The refund is 300 less the 100 already given back.
        const Row refund = *s.db->selectOne(QStringLiteral("SELECT * FROM cash_entries WHERE id = ?"),
                                            {AppDb::voidId(saleId, QStringLiteral("refund"))});
        QCOMPARE(num0(refund.value(QStringLiteral("amount"))), 200.0);
        QCOMPARE(refund.value(QStringLiteral("type")).toString(), QStringLiteral("out"));
        const Row move =
            *s.db->selectOne(QStringLiteral("SELECT * FROM stock_moves WHERE id = ?"), {AppDb::voidId(saleId, item)});
        QCOMPARE(num0(move.value(QStringLiteral("qty"))), 2.0);
        QCOMPARE(s.db->scalar(QStringLiteral("SELECT id FROM sale_voids WHERE sale_id = ?"), {saleId}).toString(),
                 AppDb::voidId(saleId));

        // A second void answers false, sends no signal and writes nothing, while an unknown sale
        // throws.
        QVERIFY(!s.db->voidSale(saleId));
        QCOMPARE(bumps.count(), 1);
        QCOMPARE(s.count(QStringLiteral("sale_voids")), 1);
        QVERIFY_THROWS_EXCEPTION(DbError, s.db->voidSale(newId()));

        const Rows listed = s.db->sales(0, s.db->_now());
        // A voided sale stays in the list, marked as such, and keeps its returned amount.
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().value(QStringLiteral("voided")).toInt(), 1);
        QCOMPARE(num0(listed.first().value(QStringLiteral("returned"))), 100.0);
    }

    void voidOfFullyReturnedCreditSaleWritesNoRefund()
    {
        StoreFixture s;
        const Row p = s.product(QStringLiteral("A"), 100);
        const QString saleId = s.sell({StoreFixture::line(p, 1)}, 0, newId()).value(QStringLiteral("id")).toString();
        const QString item = s.db->saleItems(saleId).first().value(QStringLiteral("id")).toString();
        QVERIFY(s.db->returnItems(saleId, {{item, 1}}, QString(), true));
        const int moves = s.count(QStringLiteral("stock_moves"));
        QVERIFY(s.db->voidSale(saleId));
        // The return has already put the unit back and cleared the debt, so the void has no goods
        // to move and no money to refund.
        QCOMPARE(s.count(QStringLiteral("stock_moves")), moves);
        QCOMPARE(s.count(QStringLiteral("cash_entries")), 0);
    }

    void voidIdIsNameBasedInTheUrlNamespace()
    {
        // Fixed results, because the same sale must give the same id on every run. The optional
        // second part leads to a different id, which keeps the refund and the stock moves apart
        // from the void itself.
        QCOMPARE(AppDb::voidId(QStringLiteral("abc")), QStringLiteral("1dce52a9-06a2-58ed-85d5-02bead2caf19"));
        QCOMPARE(AppDb::voidId(QStringLiteral("abc"), QStringLiteral("refund")),
                 QStringLiteral("beca1944-d26e-5525-91be-8fa18270ce50"));
    }

    void returnValue_data()
    {
        QTest::addColumn<bool>("inclusive");
        QTest::addColumn<QVariant>("rate");
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("disc");
        QTest::addColumn<double>("tax");
        // Sale: subtotal 300, discount 30, tax 27; returning one unit of price 100.
        QTest::newRow("added 10 %") << false << QVariant(QStringLiteral("10.0")) << 99.0 << 10.0 << 9.0;
        // The 90 left after the discount already holds its tax: 90 x 10 / 110 = 8.18, and the
        // amount does not grow.
        QTest::newRow("inclusive 10 %") << true << QVariant(QStringLiteral("10.0")) << 90.0 << 10.0 << 8.18;
        // A rate that cannot be read counts as 0, so the amount stays at 90.
        QTest::newRow("rate not a number") << false << QVariant(QStringLiteral("abc")) << 90.0 << 10.0 << 0.0;
        // With no rate on the line, the tax is the unit's share of what the sale recorded: 27 x
        // 100 / 300 = 9.
        QTest::newRow("sold before line rates") << false << QVariant() << 99.0 << 10.0 << 9.0;
    }
    void returnValue()
    {
        QFETCH(bool, inclusive);
        QFETCH(QVariant, rate);
        QFETCH(double, amount);
        QFETCH(double, disc);
        QFETCH(double, tax);
        // Built by hand, since returnValue() works from these two rows alone. The discount share
        // is 30 x 100 / 300 = 10.
        const Row sale{{QStringLiteral("subtotal"), 300.0},
                       {QStringLiteral("discount"), 30.0},
                       {QStringLiteral("tax"), 27.0},
                       {QStringLiteral("tax_incl"), inclusive ? 1 : 0}};
        const Row item{{QStringLiteral("price"), 100.0}, {QStringLiteral("tax_rate"), rate}};
        const AppDb::ReturnValue v = AppDb::returnValue(sale, item, 1);
        QCOMPARE(v.amount, amount);
        QCOMPARE(v.disc, disc);
        // The price before the discount, so it is the same in every case.
        QCOMPARE(v.priceTotal, 100.0);
        QCOMPARE(v.tax, tax);
    }
};

QTEST_GUILESS_MAIN(TestStoreSales)
#include "tst_store_sales.moc"
