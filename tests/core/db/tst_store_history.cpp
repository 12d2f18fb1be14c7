/*
 * Tests finding a sale by its typed invoice number and summing a day's cash per category. Each
 * test fills its own StoreFixture with the store's clock pinned, so it knows which day a row falls
 * on, and then reads the rows back. The _data slot supplies the cases, and the slot it is named
 * after runs once for each.
 */
#include "store_fixture.h"

using namespace tovik;
using namespace tovik::test;

class TestStoreHistory : public QObject {
    Q_OBJECT

private slots:
    void saleByInvoice_data()
    {
        QTest::addColumn<QString>("typed"); // "#" stands for the invoice number
        QTest::addColumn<bool>("found");
        QTest::newRow("as printed") << QStringLiteral("#") << true;
        QTest::newRow("lower case") << QStringLiteral("#lower") << true;
        QTest::newRow("scanner blanks") << QStringLiteral("  #\t") << true;
        // Without its last digit the number is a prefix of both invoices sold below, so a prefix
        // match would find a sale here.
        QTest::newRow("one digit short") << QStringLiteral("#chop") << false;
        QTest::newRow("blank") << QStringLiteral("   ") << false;
        // In an SQL LIKE this would match any text; it has to be taken literally and find nothing.
        QTest::newRow("a pattern is no number") << QStringLiteral("%") << false;
    }

    void saleByInvoice()
    {
        QFETCH(QString, typed);
        QFETCH(bool, found);
        StoreFixture s;
        const Row p = s.product(QStringLiteral("Rice"), 100);
        const QString cust = s.db->saveCustomer({{QStringLiteral("name"), QStringLiteral("Bilal")}});
        s.db->setNowFunction([] { return StoreFixture::at(2026, 3, 1); });
        const Row sale = s.sell({StoreFixture::line(p, 3)}, 100, cust);
        s.sell({StoreFixture::line(p, 1)}, 100); // another of the same day
        s.db->setNowFunction({});
        const QString id = sale.value(QStringLiteral("id")).toString();
        // One of three units at 100 goes back, hence the 100 under "returned" below; the void that
        // follows must not clear it.
        s.db->returnItems(id, {{s.db->saleItems(id).value(0).value(QStringLiteral("id")).toString(), 1}}, QString(),
                          true);
        s.db->voidSale(id);

        const QString invoice = sale.value(QStringLiteral("invoice_no")).toString();
        QString text = typed;
        // The two keywords contain a # themselves, so they are matched whole before the general
        // replacement.
        if (typed == QLatin1String("#lower"))
            text = invoice.toLower();
        else if (typed == QLatin1String("#chop"))
            text = invoice.chopped(1);
        else
            text.replace(QLatin1Char('#'), invoice);
        const std::optional<Row> row = s.db->saleByInvoice(text);
        QCOMPARE(row.has_value(), found);
        if (!found)
            return;
        // The same row the day's list shows.
        QCOMPARE(row->value(QStringLiteral("id")).toString(), id);
        QCOMPARE(row->value(QStringLiteral("customer_name")).toString(), QStringLiteral("Bilal"));
        QCOMPARE(row->value(QStringLiteral("voided")).toInt(), 1);
        QCOMPARE(row->value(QStringLiteral("returned")).toDouble(), 100.0);
        const qint64 t = sale.value(QStringLiteral("updated_at")).toLongLong();
        // Both sales carry the same pinned time, so a range of one millisecond holds them both and
        // their order is left open; the swap puts the wanted one first.
        Rows listed = s.db->sales(t, t);
        QCOMPARE(listed.size(), 2);
        if (listed.first().value(QStringLiteral("id")).toString() != id)
            listed.swapItemsAt(0, 1);
        QCOMPARE(*row, listed.first());
    }

    void cashByCategory()
    {
        StoreFixture s;
        const Row p = s.product(QStringLiteral("Oil"), 50);
        const auto at = [&](int day, int hour) {
            // Captured by value, because the store calls this after at() has returned and its
            // parameters are gone.
            s.db->setNowFunction([=] { return StoreFixture::at(2026, 3, day, hour); });
        };
        at(1, 23);
        s.db->addCash(QStringLiteral("expense"), false, QString(), 999); // the day before
        at(2, 9);
        s.sell({StoreFixture::line(p, 2)}, 100);
        s.sell({StoreFixture::line(p, 1)}, 50);
        s.db->addCash(QStringLiteral("expense"), false, QStringLiteral("tea"), 30);
        s.db->addCash(QStringLiteral("expense"), false, QStringLiteral("bulb"), 70);
        s.db->addCash(QStringLiteral("capital"), true, QString(), 500);
        s.db->addCash(QStringLiteral("salary"), false, QString(), 20);
        at(3, 0);
        s.db->addCash(QStringLiteral("rent"), false, QString(), 5000); // the day after
        s.db->setNowFunction({});
        // The sales give 100 + 50 = 150 in two entries, and the expenses 30 + 70 = 100 although
        // their notes differ. The 999 from 23:00 the day before and the 5000 at the next midnight
        // stay out.
        const Rows rows =
            s.db->cashByCategory(StoreFixture::at(2026, 3, 2, 0), StoreFixture::at(2026, 3, 2, 23, 59, 59));
        QStringList got;
        for (const Row& r : rows)
            got << QStringLiteral("%1 %2 %3 %4")
                       .arg(r.value(QStringLiteral("type")).toString(), r.value(QStringLiteral("category")).toString())
                       .arg(r.value(QStringLiteral("amount")).toDouble())
                       .arg(r.value(QStringLiteral("entries")).toInt());
        // Within each direction the largest first.
        QCOMPARE(got, (QStringList{QStringLiteral("in capital 500 1"), QStringLiteral("in sale 150 2"),
                                   QStringLiteral("out expense 100 2"), QStringLiteral("out salary 20 1")}));
    }
};

QTEST_GUILESS_MAIN(TestStoreHistory)
#include "tst_store_history.moc"
