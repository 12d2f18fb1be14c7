/*
 * Checks the cart's arithmetic and how it reacts to edits: line and bill discounts, tax on top of
 * or inside the price, merging of equal products, and parking a bill to bring it back. Each test
 * builds its own cart or lines from product(), so no state passes from one test to the next. A
 * slot ending in _data supplies the rows that QtTest runs through the slot of the same name. Two
 * tests call the tax functions directly; the others work through CartState and read back its
 * lines, totals, revision or changed signal.
 */
#include "core/cart/cart_state.h"
#include "core/cart/tax_rules.h"

#include <QSignalSpy>
#include <QtTest>

using namespace tovik;

namespace {

// The id doubles as the name. With no taxRate given the row holds a null rate, which makes the
// line fall back to the cart's default rate.
Row product(const QString& id, double price, QVariant taxRate = QVariant(), int taxable = 1)
{
    return Row{{QStringLiteral("id"), id},
               {QStringLiteral("name"), id},
               {QStringLiteral("sale_price"), price},
               {QStringLiteral("taxable"), taxable},
               {QStringLiteral("tax_rate"), taxRate}};
}

// Line A: 2 x 100 with 10 % off; line B: 1 x 50; 10 % default rate.
void fillWorkedCart(CartState& cart, bool inclusive)
{
    cart.configureTax(inclusive, 10);
    cart.add(product(QStringLiteral("a"), 100));
    // The second add of the same id raises the first line to quantity 2 rather than making a new
    // line, which is why the worked cart has two lines and three items.
    cart.add(product(QStringLiteral("a"), 100));
    cart.add(product(QStringLiteral("b"), 50));
    cart.setLineDiscount(cart.lines().first(), true, 10);
}

} // namespace

class TestCartState : public QObject {
    Q_OBJECT

private slots:
    void workedAmounts_data()
    {
        QTest::addColumn<bool>("inclusive");
        QTest::addColumn<bool>("percent");
        QTest::addColumn<double>("billDiscount");
        QTest::addColumn<double>("tax");
        QTest::addColumn<double>("total");
        // Lines come to 200 - 20 + 50 = 230. Ten percent off the bill is 23, the same as the fixed
        // amount in the next row, which leaves 207. Tax on top is 20.70, so the total is 227.70.
        QTest::newRow("exclusive, 10 %") << false << true << 10.0 << 20.70 << 227.70;
        QTest::newRow("exclusive, amount 23") << false << false << 23.0 << 20.70 << 227.70;
        // With tax inside the price the customer still pays 207, and the tax is the part contained
        // in it: 207 x 10 / 110 = 18.82 after rounding.
        QTest::newRow("inclusive, 10 %") << true << true << 10.0 << 18.82 << 207.0;
        QTest::newRow("inclusive, amount 23") << true << false << 23.0 << 18.82 << 207.0;
    }
    void workedAmounts()
    {
        QFETCH(bool, inclusive);
        QFETCH(bool, percent);
        QFETCH(double, billDiscount);
        QFETCH(double, tax);
        QFETCH(double, total);
        CartState cart;
        fillWorkedCart(cart, inclusive);
        cart.setDiscountPercent(percent);
        cart.setDiscount(billDiscount);
        QCOMPARE(cart.lines().size(), 2);
        QCOMPARE(cart.lines().first()->lineDiscount(), 20.0);
        QCOMPARE(cart.subtotal(), 230.0);
        QCOMPARE(cart.discount(), 23.0);
        QCOMPARE(cart.tax(), tax);
        QVERIFY(qAbs(cart.total() - total) < 1e-9);
        QCOMPARE(cart.itemCount(), 3.0);
    }

    void lineTaxRate_data()
    {
        QTest::addColumn<int>("taxable");
        QTest::addColumn<QVariant>("rate");
        QTest::addColumn<double>("expected");
        QTest::newRow("own rate") << 1 << QVariant(QStringLiteral("5")) << 5.0;
        QTest::newRow("own rate with blanks") << 1 << QVariant(QStringLiteral(" 7.5 ")) << 7.5;
        // The taxable flag outranks the rate: a product marked as not taxable gives 0 whatever
        // rate is stored on it.
        QTest::newRow("not taxable, rate set") << 0 << QVariant(QStringLiteral("5")) << 0.0;
        // A readable rate is held between 0 and 100, so 150 becomes 100 and -3 becomes 0. Text
        // that is no number, an empty text and NULL are different: they count as no rate of its
        // own and take the default, 17 here.
        QTest::newRow("above 100") << 1 << QVariant(QStringLiteral("150")) << 100.0;
        QTest::newRow("negative") << 1 << QVariant(QStringLiteral("-3")) << 0.0;
        QTest::newRow("not a number") << 1 << QVariant(QStringLiteral("abc")) << 17.0;
        QTest::newRow("empty") << 1 << QVariant(QString()) << 17.0;
        QTest::newRow("NULL") << 1 << QVariant() << 17.0;
    }
    void lineTaxRate()
    {
        QFETCH(int, taxable);
        QFETCH(QVariant, rate);
        QFETCH(double, expected);
        // The namespace is spelled out because this slot has the same name and would hide the free
        // function inside the class.
        QCOMPARE(tovik::lineTaxRate(product(QStringLiteral("p"), 1, rate, taxable), 17), expected);
    }

    void taxForSpreadsDiscountOverTaxFreeLines()
    {
        // 100 at 10 % and 100 tax-free, bill discount 20: the taxable share is 90, tax 9.
        CartLine taxed = CartLine::fromProduct(product(QStringLiteral("t"), 100, QStringLiteral("10")));
        CartLine free = CartLine::fromProduct(product(QStringLiteral("f"), 100, QVariant(), 0));
        QCOMPARE(taxFor({taxed, free}, false, 20, 0), 9.0);
        // Inclusive at 17 %: 117 holds 17 of tax.
        CartLine incl = CartLine::fromProduct(product(QStringLiteral("i"), 117, QStringLiteral("17")));
        QCOMPARE(taxFor({incl}, true, 0, 0), 17.0);
        // An empty cart has a subtotal of 0, so there is nothing to share a discount over; the
        // result must be a plain 0 even with a default rate set.
        QCOMPARE(taxFor({}, false, 0, 10), 0.0);
    }

    void sameProductRaisesQuantityAndKeepsEditedPrice()
    {
        CartState cart;
        cart.add(product(QStringLiteral("a"), 10));
        QVERIFY(cart.setPrice(cart.lines().first(), 8));
        // The row added again still says 10, but only the quantity of the existing line may
        // change: the price of 8 typed at the till stays.
        cart.add(product(QStringLiteral("a"), 10));
        cart.add(product(QStringLiteral("a"), 10));
        QCOMPARE(cart.lines().size(), 1);
        QCOMPARE(cart.lines().first()->qty, 3.0);
        QCOMPARE(cart.lines().first()->price, 8.0);
    }

    void negativePriceIsRefused()
    {
        CartState cart;
        cart.add(product(QStringLiteral("a"), 10));
        // The spy is attached after the first add, so a count of 0 shows that the refused price
        // alone sent no signal.
        QSignalSpy spy(&cart, &CartState::changed);
        QVERIFY(!cart.setPrice(cart.lines().first(), -5));
        QCOMPARE(cart.lines().first()->price, 10.0);
        QCOMPARE(spy.count(), 0);
        // A stored negative price starts the line at 0.
        cart.add(product(QStringLiteral("b"), -3));
        QCOMPARE(cart.lines().last()->price, 0.0);
        QVERIFY(cart.subtotal() >= 0);
    }

    void setQty_data()
    {
        QTest::addColumn<double>("qty");
        QTest::addColumn<int>("lines");
        QTest::addColumn<double>("itemCount");
        // A quantity of zero or less takes the line out of the cart. Fractions stay as they are
        // and count as such, so 2.5 of one product gives an item count of 2.5, not 1.
        QTest::newRow("zero removes") << 0.0 << 0 << 0.0;
        QTest::newRow("negative removes") << -1.0 << 0 << 0.0;
        QTest::newRow("fraction kept") << 2.5 << 1 << 2.5;
    }
    void setQty()
    {
        QFETCH(double, qty);
        QFETCH(int, lines);
        QFETCH(double, itemCount);
        CartState cart;
        cart.add(product(QStringLiteral("a"), 10));
        cart.setQty(cart.lines().first(), qty);
        QCOMPARE(cart.lines().size(), lines);
        QCOMPARE(cart.itemCount(), itemCount);
    }

    void lineDiscountClamps_data()
    {
        QTest::addColumn<bool>("percent");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("lineDiscount");
        // A percentage is capped when it is stored, 150 becoming 100. An amount is stored as
        // entered, and only the discount worked out from it stops at the line's value: 150 stays
        // 150, yet takes off 100. A negative value is stored as 0.
        QTest::newRow("150 %") << true << 150.0 << 100.0 << 100.0;
        QTest::newRow("amount 150 on 100") << false << 150.0 << 150.0 << 100.0;
        QTest::newRow("negative") << false << -5.0 << 0.0 << 0.0;
    }
    void lineDiscountClamps()
    {
        QFETCH(bool, percent);
        QFETCH(double, value);
        QFETCH(double, stored);
        QFETCH(double, lineDiscount);
        CartState cart;
        cart.add(product(QStringLiteral("a"), 100));
        cart.setLineDiscount(cart.lines().first(), percent, value);
        QCOMPARE(cart.lines().first()->discountValue, stored);
        QCOMPARE(cart.lines().first()->lineDiscount(), lineDiscount);
    }

    void billDiscountAboveSubtotal_data()
    {
        QTest::addColumn<bool>("percent");
        QTest::addColumn<double>("value");
        QTest::newRow("amount 50 on 30") << false << 50.0;
        QTest::newRow("120 %") << true << 120.0;
    }
    void billDiscountAboveSubtotal()
    {
        QFETCH(bool, percent);
        QFETCH(double, value);
        CartState cart;
        cart.configureTax(false, 10);
        cart.add(product(QStringLiteral("a"), 30));
        cart.setDiscountPercent(percent);
        cart.setDiscount(value);
        // Both rows, 50 off 30 and 120 % off 30, must stop at the subtotal of 30. Nothing is left
        // to tax, so tax and total are 0 and never negative.
        QCOMPARE(cart.discount(), 30.0);
        QCOMPARE(cart.tax(), 0.0);
        QCOMPARE(cart.total(), 0.0);
    }

    void discountModeAndClear()
    {
        CartState cart;
        cart.add(product(QStringLiteral("a"), 30));
        cart.setDiscount(5);
        const int rev = cart.revision();
        // Changing between amount and percent resets the value, so that an amount of 5 cannot turn
        // into 5 %. The change moves the revision by one, whereas the setDiscount below leaves it
        // alone.
        cart.setDiscountPercent(true);
        QCOMPARE(cart.discountValue(), 0.0);
        QCOMPARE(cart.revision(), rev + 1);
        cart.setDiscount(10);
        QCOMPARE(cart.revision(), rev + 1);
        cart.clear();
        QVERIFY(cart.isEmpty());
        // Clearing drops the lines and the discount value but keeps the percent mode chosen
        // before.
        QVERIFY(cart.discountPct());
        QCOMPARE(cart.discountValue(), 0.0);
        QCOMPARE(cart.revision(), rev + 2);
    }

    void holdAndRecall()
    {
        CartState cart;
        QSignalSpy spy(&cart, &CartState::changed);
        cart.hold();
        QCOMPARE(spy.count(), 0);
        QVERIFY(cart.held().isEmpty());

        cart.add(product(QStringLiteral("a"), 30));
        cart.setDiscount(5);
        cart.hold();
        QVERIFY(cart.isEmpty());
        QCOMPARE(cart.held().size(), 1);
        // The held total is the bill before its discount: 30, not 25. The discount of 5 is kept
        // beside it and returns with the recall.
        QCOMPARE(cart.held().first()->total(), 30.0);
        QCOMPARE(cart.held().first()->discountValue, 5.0);

        cart.add(product(QStringLiteral("b"), 7));
        const HeldBillPtr first = cart.held().first();
        const int rev = cart.revision();
        cart.recall(first);
        // The bill on the till was parked at the end; the list keeps its length.
        QCOMPARE(cart.held().size(), 1);
        QCOMPARE(cart.held().first()->lines.first()->id(), QStringLiteral("b"));
        QCOMPARE(cart.lines().first()->id(), QStringLiteral("a"));
        QCOMPARE(cart.discountValue(), 5.0);
        // Two bills change places here, yet the revision moves by a single step.
        QCOMPARE(cart.revision(), rev + 1);

        cart.dropHeld(cart.held().first());
        QVERIFY(cart.held().isEmpty());
        QCOMPARE(cart.lines().size(), 1);

        // Handed the held list's own element, as the held-bills dialog does.
        cart.hold();
        cart.add(product(QStringLiteral("c"), 9));
        cart.recall(cart.held().first());
        QCOMPARE(cart.lines().first()->id(), QStringLiteral("a"));
        QCOMPARE(cart.held().size(), 1);
        QCOMPARE(cart.held().first()->lines.first()->id(), QStringLiteral("c"));
    }
};

QTEST_GUILESS_MAIN(TestCartState)
#include "tst_cart_state.moc"
