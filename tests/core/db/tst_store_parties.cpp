/*
 * Tests what customers and suppliers owe or are owed, along with the cash that moves with it. The
 * balance is worked out twice, once as the list shows it and once by summing the ledger, and the
 * two must agree after sales, payments, returns, voids and purchases. The helpers at the top do
 * that reading, with NaN standing for "not found" or "lists disagree". Each test starts from a
 * store of its own.
 */
#include "store_fixture.h"

using namespace tovik;
using namespace tovik::test;

namespace {

// Adds one column and subtracts the other over all lines, so a positive result is still owed and
// an empty ledger gives 0. Customers use due and received, suppliers owed and paid_out.
double ledgerSum(const Rows& ledger, const char* plus, const char* minus)
{
    double sum = 0;
    for (const Row& r : ledger)
        sum += num0(r.value(QString::fromLatin1(plus))) - num0(r.value(QString::fromLatin1(minus)));
    return sum;
}

double balanceIn(const Rows& rows, const QString& id)
{
    for (const Row& r : rows)
        if (r.value(QStringLiteral("id")).toString() == id)
            return num0(r.value(QStringLiteral("balance")));
    // NaN rather than 0, since 0 is a real balance and a missing party would otherwise pass as a
    // settled one.
    return qQNaN();
}

// The balance in the full list; a search by the party's name must show the same one.
double balanceOf(AppDb& db, const QString& id, bool supplier = false)
{
    // An id missing from this list leaves the balance at NaN, and the loop below then finds no
    // name to search for.
    const Rows all = supplier ? db.suppliers() : db.customers();
    const double balance = balanceIn(all, id);
    for (const Row& r : all)
        if (r.value(QStringLiteral("id")).toString() == id) {
            const QString name = r.value(QStringLiteral("name")).toString();
            // If the search misses the party, balanceIn gives NaN, which is unequal to everything,
            // so that case ends here as well as a differing balance.
            if (balanceIn(supplier ? db.suppliers(name) : db.customers(name), id) != balance)
                return qQNaN();
        }
    return balance;
}

} // namespace

class TestStoreParties : public QObject {
    Q_OBJECT

private slots:
    void customerBalanceAndLedger()
    {
        StoreFixture s;
        const QString cust = s.db->saveCustomer(
            {{QStringLiteral("name"), QStringLiteral("Bilal")}, {QStringLiteral("phone"), QStringLiteral("0300")}});
        const Row p = s.product(QStringLiteral("Rice"), 500);
        // Another customer's credit never counts towards Bilal's.
        const QString other = s.db->saveCustomer({{QStringLiteral("name"), QStringLiteral("Saima")}});
        // Of the other customer's sales only the second may count: the voided one leaves nothing
        // owed, so 2 x 500 less the 40 received makes the 960 checked at the end.
        s.db->voidSale(s.sell({StoreFixture::line(p, 1)}, 100, other).value(QStringLiteral("id")).toString());
        s.sell({StoreFixture::line(p, 2)}, 0, other);
        s.db->receivePayment(other, 40);
        // 500 less 200 paid leaves 300 due, and the payment of 100 below brings the balance to
        // 200.
        const Row sale = s.sell({StoreFixture::line(p, 1)}, 200, cust);
        s.sell({StoreFixture::line(p, 1)}, 500, cust); // fully paid: not in the ledger
        s.db->receivePayment(cust, 100);
        QCOMPARE(balanceOf(*s.db, cust), 200.0);
        Rows ledger = s.db->customerLedger(cust);
        // Two lines for two sales and a payment, because the fully paid sale is left out. The
        // payment, written last, comes first.
        QCOMPARE(ledger.size(), 2);
        QCOMPARE(ledger[1].value(QStringLiteral("label")).toString(),
                 QStringLiteral("Sale ") + sale.value(QStringLiteral("invoice_no")).toString());
        QCOMPARE(num0(ledger[1].value(QStringLiteral("due"))), 300.0);
        QCOMPARE(ledger[0].value(QStringLiteral("label")).toString(), QStringLiteral("Payment received"));
        QCOMPARE(num0(ledger[0].value(QStringLiteral("received"))), 100.0);
        QCOMPARE(ledgerSum(ledger, "due", "received"), balanceOf(*s.db, cust));
        QCOMPARE(s.db->sales(0, s.db->_now()).first().value(QStringLiteral("customer_name")).toString(),
                 QStringLiteral("Bilal"));

        // A return taken off what is owed is a ledger line of its own.
        const Row cheap = s.product(QStringLiteral("Salt"), 50);
        // 2 x 50 on credit adds 100 and returning one unit takes 50 off, so the balance goes from
        // 200 to 250. The ledger reaches the same figure line by line: 300 + 100 - 100 - 50.
        const Row credit = s.sell({StoreFixture::line(cheap, 2)}, 0, cust);
        const QString creditId = credit.value(QStringLiteral("id")).toString();
        const QString item = s.db->saleItems(creditId).first().value(QStringLiteral("id")).toString();
        s.db->returnItems(creditId, {{item, 1}}, QString(), true);
        ledger = s.db->customerLedger(cust);
        QCOMPARE(ledger.first().value(QStringLiteral("label")).toString(),
                 QStringLiteral("Return Salt (%1)").arg(credit.value(QStringLiteral("invoice_no")).toString()));
        QCOMPARE(num0(ledger.first().value(QStringLiteral("received"))), 50.0);
        QCOMPARE(balanceOf(*s.db, cust), 250.0);
        QCOMPARE(ledgerSum(ledger, "due", "received"), 250.0);

        // Voiding the first sale takes its credit away; the payment stays in the customer's favour.
        s.db->voidSale(sale.value(QStringLiteral("id")).toString());
        // This void removes the credit of 100 and the return line of 50 together; if the return
        // stayed behind, the balance would be -150.
        s.db->voidSale(creditId);
        QCOMPARE(balanceOf(*s.db, cust), -100.0);
        ledger = s.db->customerLedger(cust);
        // The payment of 100 is the one line left. It belongs to the customer and not to a sale,
        // so no void touches it.
        QCOMPARE(ledger.size(), 1);
        QCOMPARE(ledgerSum(ledger, "due", "received"), -100.0);
        QCOMPARE(balanceOf(*s.db, other), 960.0);
    }

    void aSliverLeftOwedIsPaidInFull()
    {
        // 0.00375 left open after the payment dialog said "Paid in full" is not owed.
        StoreFixture s;
        const QString cust = s.db->saveCustomer({{QStringLiteral("name"), QStringLiteral("Nadia")}});
        const auto credit = [&](double total, double paid) {
            // Written straight into the table so that total and paid are exactly these values; no
            // items, stock moves or cash entries come with it.
            s.db->exec(
                QStringLiteral("INSERT INTO sales (id, invoice_no, customer_id, subtotal, discount, total, paid, "
                               "payment_method, updated_at) VALUES (?, 'X', ?, ?, 0, ?, ?, 'cash', 1)"),
                {newId(), cust, total, total, paid});
        };
        credit(3765.83375, 3765.83);
        QVERIFY(s.db->customerLedger(cust).isEmpty());
        // QCOMPARE compares doubles relative to their size, so an expected 0.0 accepts nothing but
        // zero itself and even the sliver would fail.
        QCOMPARE(s.db->receivables(), 0.0);
        credit(100, 90);
        QCOMPARE(s.db->customerLedger(cust).size(), 1);
        // Only a lower bound: 10 is owed on the second sale, and the check passes with or without
        // the 0.00375 of the first.
        QVERIFY(s.db->receivables() > 9.99);
    }

    void customerRowsSaveSearchDelete()
    {
        StoreFixture s;
        const QString id = s.db->saveCustomer(
            {{QStringLiteral("name"), QStringLiteral("zara")}, {QStringLiteral("phone"), QStringLiteral("0321-555")}});
        s.db->saveCustomer({{QStringLiteral("name"), QStringLiteral("Adil")}});
        // Adil was saved second but comes first, so the list does not follow the order of entry.
        QCOMPARE(s.db->customers().first().value(QStringLiteral("name")).toString(), QStringLiteral("Adil"));
        // The search also looks at the phone number and matches a part of it.
        QCOMPARE(s.db->customers(QStringLiteral("555")).size(), 1);
        // Saving with the same id replaces the row; the answer is that id.
        QCOMPARE(s.db->saveCustomer({{QStringLiteral("id"), id},
                                     {QStringLiteral("name"), QStringLiteral("Zara B")},
                                     {QStringLiteral("balance"), 99}}),
                 id);
        // Found although typed in lower case. The count of 2 below shows that the second save
        // overwrote the row and added none.
        QCOMPARE(s.db->customers(QStringLiteral("zara b")).size(), 1);
        QCOMPARE(s.count(QStringLiteral("customers")), 2);
        s.db->deleteCustomer(id);
        QCOMPARE(s.db->customers().size(), 1);
        // The row stays in the table and is only hidden from the list, so the count is still 2.
        QCOMPARE(s.count(QStringLiteral("customers")), 2);
    }

    void staffDeleteAlsoDisables()
    {
        StoreFixture s;
        const QString id = s.db->saveStaff(
            {{QStringLiteral("name"), QStringLiteral("Ali")}, {QStringLiteral("perms"), QStringLiteral("sell")}});
        QCOMPARE(s.db->staffList().size(), 1);
        s.db->deleteStaff(id);
        QVERIFY(s.db->staffList().isEmpty());
        // Read directly, because staffList() no longer shows the row. Deleting keeps it but sets
        // both flags, so a check of "active" alone also shuts the person out.
        const Row row = *s.db->selectOne(QStringLiteral("SELECT * FROM staff WHERE id = ?"), {id});
        QCOMPARE(row.value(QStringLiteral("active")).toInt(), 0);
        QCOMPARE(row.value(QStringLiteral("deleted")).toInt(), 1);
    }

    void purchasePayment_data()
    {
        QTest::addColumn<QVariant>("paid");
        QTest::addColumn<double>("storedPaid");
        QTest::addColumn<double>("balance");
        // An empty QVariant stands for "no amount given", which is not the same as 0: the purchase
        // then counts as fully paid.
        QTest::newRow("nothing said: paid in full") << QVariant() << 300.0 << 0.0;
        QTest::newRow("100 paid") << QVariant(100.0) << 100.0 << 200.0;
        // The stored amount is kept between 0 and the total of 300, so 500 becomes 300 and, in the
        // next case, -20 becomes 0.
        QTest::newRow("above the total") << QVariant(500.0) << 300.0 << 0.0;
        QTest::newRow("negative") << QVariant(-20.0) << 0.0 << 300.0;
    }
    void purchasePayment()
    {
        QFETCH(QVariant, paid);
        QFETCH(double, storedPaid);
        QFETCH(double, balance);
        StoreFixture s;
        const Row p = s.product(QStringLiteral("Oil"), 40, 25);
        const QString pid = p.value(QStringLiteral("id")).toString();
        const QString sup = s.db->saveSupplier({{QStringLiteral("name"), QStringLiteral("Metro")}});
        s.db->addPurchase(QString(), paid.isValid() ? std::optional<double>(paid.toDouble()) : std::nullopt, pid, sup,
                          30, 10);
        const Row purchase = *s.db->selectOne(QStringLiteral("SELECT * FROM purchases"));
        QCOMPARE(num0(purchase.value(QStringLiteral("total"))), 300.0);
        QCOMPARE(num0(purchase.value(QStringLiteral("paid"))), storedPaid);
        QCOMPARE(s.stockOf(pid), 10.0);
        // The product was created with a cost of 25; the purchase replaces it with the price just
        // paid.
        QCOMPARE(num0(s.db->products().first().value(QStringLiteral("purchase_price"))), 30.0);
        const Rows cash = s.db->select(QStringLiteral("SELECT * FROM cash_entries WHERE category = 'purchase'"));
        // With nothing paid there must be no cash entry at all, not one of 0.
        QCOMPARE(cash.size(), storedPaid > 0 ? 1 : 0);
        if (!cash.isEmpty()) {
            QCOMPARE(num0(cash.first().value(QStringLiteral("amount"))), storedPaid);
            QCOMPARE(cash.first().value(QStringLiteral("note")).toString(), QStringLiteral("Stock purchase"));
            QCOMPARE(cash.first().value(QStringLiteral("supplier_id")).toString(), sup);
        }
        QCOMPARE(balanceOf(*s.db, sup, true), balance);
        const Rows ledger = s.db->supplierLedger(sup);
        // As with customers, a purchase settled on the spot does not appear in the ledger.
        QCOMPARE(ledger.size(), balance > 0 ? 1 : 0);
        if (!ledger.isEmpty())
            QCOMPARE(ledger.first().value(QStringLiteral("label")).toString(), QStringLiteral("Purchase: Oil x 10.0"));
        QCOMPARE(ledgerSum(ledger, "owed", "paid_out"), balance);
    }

    void supplierPaymentsAndHistory()
    {
        StoreFixture s;
        const Row p = s.product(QStringLiteral("Oil"), 40, 25);
        const QString sup = s.db->saveSupplier({{QStringLiteral("name"), QStringLiteral("Metro")}});
        // Paid 0.0 is given on purpose: 20 x 5 = 100 is owed in full, and the 30 paid later leaves
        // 70. The second purchase names no supplier and so must not reach this balance.
        s.db->addPurchase(QStringLiteral("Invoice 7"), 0.0, p.value(QStringLiteral("id")).toString(), sup, 20, 5);
        s.db->addPurchase(QString(), std::nullopt, p.value(QStringLiteral("id")).toString(), QString(), 22, 1);
        s.db->paySupplier(sup, QStringLiteral("part"), 30);
        QCOMPARE(balanceOf(*s.db, sup, true), 70.0);
        const Rows ledger = s.db->supplierLedger(sup);
        QCOMPARE(ledger.size(), 2);
        QCOMPARE(ledgerSum(ledger, "owed", "paid_out"), 70.0);
        const Rows history = s.db->purchaseHistory();
        QCOMPARE(history.size(), 2);
        QCOMPARE(history.first().value(QStringLiteral("name")).toString(), QStringLiteral("Oil"));
        QCOMPARE(history.first().value(QStringLiteral("unit")).toString(), QStringLiteral("pcs"));
        // The purchase without a supplier stays in the history with a null there; which of the two
        // comes first is left open.
        QVERIFY(history.first().value(QStringLiteral("supplier")).isNull()
                || history.last().value(QStringLiteral("supplier")).isNull());
        // 70 is still owed at this point, and the supplier can be deleted all the same.
        s.db->deleteSupplier(sup);
        QVERIFY(s.db->suppliers().isEmpty());
    }

    void cashSummaryOfADay()
    {
        StoreFixture s;
        qint64 now = StoreFixture::at(2026, 5, 1, 18);
        // Captured by reference, so each assignment to now below moves the store's clock.
        s.db->setNowFunction([&] { return now; });
        s.db->addCash(QStringLiteral("capital"), true, QStringLiteral("start"), 1000);
        s.db->addCash(QStringLiteral("expense"), false, QStringLiteral("tea"), 50);
        now = StoreFixture::at(2026, 5, 2, 10);
        const Row p = s.product(QStringLiteral("Rice"), 300);
        const QString saleId = s.sell({StoreFixture::line(p, 1)}, 300).value(QStringLiteral("id")).toString();
        now = StoreFixture::at(2026, 5, 2, 11);
        s.db->voidSale(saleId);
        s.db->addCash(QStringLiteral("rent"), false, QString(), 100);
        now = StoreFixture::at(2026, 5, 3, 9);
        s.db->addCash(QStringLiteral("other_income"), true, QString(), 5);

        const qint64 from = StoreFixture::at(2026, 5, 2, 0);
        // The last millisecond of 2 May, so that an entry at midnight would belong to 3 May alone.
        const qint64 to = StoreFixture::at(2026, 5, 3, 0) - 1;
        const Row sum = s.db->cashSummary(from, to);
        // Opening is everything before the day: 1000 - 50 = 950. The void does not erase the
        // sale's 300 but pays it out again, so out is 300 + 100 = 400 and closing is 950 + 300 -
        // 400 = 850.
        QCOMPARE(num0(sum.value(QStringLiteral("opening"))), 950.0);
        QCOMPARE(num0(sum.value(QStringLiteral("in"))), 300.0);
        QCOMPARE(num0(sum.value(QStringLiteral("out"))), 400.0);
        QCOMPARE(num0(sum.value(QStringLiteral("closing"))), 850.0);
        const Rows entries = s.db->cashEntries(from, to);
        QCOMPARE(entries.size(), 3);
        // Newest first; equal times are allowed, as the refund and the rent share one.
        QVERIFY(entries.first().value(QStringLiteral("updated_at")).toLongLong()
                >= entries.last().value(QStringLiteral("updated_at")).toLongLong());
        // A period before the first entry closes at 0; later cash must not leak into it.
        const Row empty = s.db->cashSummary(0, 1);
        QCOMPARE(num0(empty.value(QStringLiteral("closing"))), 0.0);
    }
};

QTEST_GUILESS_MAIN(TestStoreParties)
#include "tst_store_parties.moc"
