/*
 * Exercises the product side of the store database: lookup by barcode, the stock moves a save
 * writes, the filtered product list and searches with quotes in them. Qt Test calls a slot once
 * per row of the matching _data slot, and every call builds its own StoreFixture, so no products
 * carry over. Products go in through the fixture or saveProduct and are read back through the
 * AppDb queries, or through plain SQL where the stored rows or the query plan matter.
 */
#include "store_fixture.h"

#include <QSignalSpy>

using namespace tovik;
using namespace tovik::test;

class TestStoreCatalogue : public QObject {
    Q_OBJECT

private slots:
    // Both sides are compared without outer blanks, leading zeros or letter case: a stored " 0042
    // " becomes "0042", then "42", and meets a typed "42".
    void productByBarcode_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("found");
        QTest::newRow("exact") << QStringLiteral("8961234") << QStringLiteral("8961234") << true;
        QTest::newRow("stored with zeros") << QStringLiteral("000123") << QStringLiteral("123") << true;
        QTest::newRow("typed with zeros") << QStringLiteral("123") << QStringLiteral("00123") << true;
        QTest::newRow("case of letters") << QStringLiteral("AbC9") << QStringLiteral("abc9") << true;
        QTest::newRow("stored with blanks") << QStringLiteral(" 0042 ") << QStringLiteral("42") << true;
        QTest::newRow("typed with blanks") << QStringLiteral("42") << QStringLiteral("  42 ") << true;
        // Only leading zeros are dropped; a trailing one makes a different code.
        QTest::newRow("other code") << QStringLiteral("123") << QStringLiteral("1230") << false;
        QTest::newRow("code of blanks") << QStringLiteral("") << QStringLiteral("   ") << false;
        // Without its zeros "0" is an empty key, the same as a missing barcode, so a product
        // without a barcode has to be ruled out separately.
        QTest::newRow("zero against no barcode") << QStringLiteral("") << QStringLiteral("0") << false;
        QTest::newRow("zero against blank barcode") << QStringLiteral("  ") << QStringLiteral("0") << false;
        // Both keys are empty here too, but the stored barcode is not blank, so it still counts as
        // a match.
        QTest::newRow("zeros against zeros") << QStringLiteral("000") << QStringLiteral("0") << true;
    }
    void productByBarcode()
    {
        QFETCH(QString, stored);
        QFETCH(QString, code);
        QFETCH(bool, found);
        StoreFixture s;
        const Row p = s.product(QStringLiteral("Tea"), 10, 0, {{QStringLiteral("barcode"), stored}});
        // The last argument is a change in stock, so the hit below must carry a qty of 4.
        s.db->saveProduct(p, false, 4);
        const std::optional<Row> hit = s.db->productByBarcode(code);
        QCOMPARE(bool(hit), found);
        if (hit) {
            QCOMPARE(hit->value(QStringLiteral("id")), p.value(QStringLiteral("id")));
            QCOMPARE(num0(hit->value(QStringLiteral("qty"))), 4.0);
        }
        // Another product's form sees the same code as taken; the product's own form does not.
        QCOMPARE(s.db->barcodeTaken(code), found);
        QCOMPARE(s.db->barcodeTaken(code, p.value(QStringLiteral("id")).toString()), false);
        // A deleted product no longer answers to its barcode and leaves the code free for another.
        s.db->deleteProduct(p.value(QStringLiteral("id")).toString());
        QVERIFY(!s.db->productByBarcode(code));
        QVERIFY(!s.db->barcodeTaken(code));
    }

    void barcodeLookupUsesAnIndex()
    {
        // SQLite uses an index on an expression only if the query contains that same expression,
        // so the trimming and zero stripping here must stay in step with the index. The plan is
        // that of the SQL written here, not of a call to productByBarcode.
        StoreFixture s;
        const Rows plan =
            s.db->select(QStringLiteral("EXPLAIN QUERY PLAN SELECT id FROM products p WHERE p.deleted = 0 "
                                        "AND TRIM(p.barcode) != '' AND LTRIM(TRIM(p.barcode), '0') = ? "
                                        "COLLATE NOCASE"),
                         {QStringLiteral("1")});
        QVERIFY(!plan.isEmpty());
        QVERIFY2(
            plan.first().value(QStringLiteral("detail")).toString().contains(QStringLiteral("ix_products_barcode_key")),
            qPrintable(plan.first().value(QStringLiteral("detail")).toString()));
    }

    // The change is a difference, not the new count: from 5 to 8 is 3. An empty reason stands for
    // no stock move at all.
    void saveProductStockMoves_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<double>("change");
        QTest::addColumn<QString>("reason");
        QTest::newRow("new with opening 10") << true << 10.0 << QStringLiteral("opening");
        QTest::newRow("count 5 to 8") << false << 3.0 << QStringLiteral("adjust");
        QTest::newRow("unchanged") << false << 0.0 << QString();
    }
    void saveProductStockMoves()
    {
        QFETCH(bool, isNew);
        QFETCH(double, change);
        QFETCH(QString, reason);
        StoreFixture s;
        // Created after the fixture, so it counts only the signals of the save below: one, whether
        // or not a move is written with the product.
        QSignalSpy bumps(s.db.get(), &AppDb::changed);
        // A row read back from the product list carries `qty`; it is not a column and is not stored.
        const Row row{{QStringLiteral("id"), newId()},
                      {QStringLiteral("name"), QStringLiteral("Tea")},
                      {QStringLiteral("qty"), 5.0}};
        // The id is new even where isNew is false, so an edit must also store a product that is
        // not there yet.
        s.db->saveProduct(row, isNew, change);
        QCOMPARE(bumps.count(), 1);
        const Rows moves = s.db->select(QStringLiteral("SELECT * FROM stock_moves"));
        QCOMPARE(moves.size(), reason.isEmpty() ? 0 : 1);
        if (!moves.isEmpty()) {
            QCOMPARE(moves.first().value(QStringLiteral("reason")).toString(), reason);
            QCOMPARE(num0(moves.first().value(QStringLiteral("qty"))), change);
            // Opening stock and adjustments have no sale behind them to refer to.
            QVERIFY(moves.first().value(QStringLiteral("ref_id")).isNull());
        }
        const Row stored = s.db->products().first();
        // The row gave no unit, so this is the default.
        QCOMPARE(stored.value(QStringLiteral("unit")).toString(), QStringLiteral("pcs"));
        QCOMPARE(stored.value(QStringLiteral("synced")).toInt(), 0);
    }

    void productListFilters()
    {
        StoreFixture s;
        // Stock is added by a second save, as an adjustment; a product with zero stock gets no
        // move.
        auto make = [&](const QString& name, const QString& category, double stock, double minStock) {
            Row p = s.product(name, 1, 0,
                              {{QStringLiteral("category"), category}, {QStringLiteral("min_stock"), minStock}});
            if (stock != 0)
                s.db->saveProduct(p, false, stock);
        };
        make(QStringLiteral("banana"), QStringLiteral("Fruit"), 2, 2);
        make(QStringLiteral("Apple"), QStringLiteral("Fruit"), 3, 2);
        make(QStringLiteral("cheese"), QStringLiteral("Dairy"), 0, 0);
        make(QStringLiteral("Gone"), QStringLiteral("Old"), 0, 0);
        // Found by a lower-case search, then deleted, so neither its name nor its category "Old"
        // may show up below.
        s.db->deleteProduct(s.db->products({QStringLiteral("gone")}).first().value(QStringLiteral("id")).toString());

        auto names = [&](const ProductQuery& q) {
            QStringList out;
            for (const Row& r : s.db->products(q))
                out << r.value(QStringLiteral("name")).toString();
            return out;
        };
        // Ordered by name, not by creation, which began with banana.
        QCOMPARE(names({}), (QStringList{QStringLiteral("Apple"), QStringLiteral("banana"), QStringLiteral("cheese")}));
        // The search text is trimmed, ignores case and matches inside a name; the next check shows
        // that it matches the category as well.
        QCOMPARE(names({QStringLiteral(" AN ")}), QStringList{QStringLiteral("banana")});
        QCOMPARE(names({QStringLiteral("fru")}), (QStringList{QStringLiteral("Apple"), QStringLiteral("banana")}));
        QCOMPARE(names({QString(), QStringLiteral("Dairy")}), QStringList{QStringLiteral("cheese")});
        // Low stock includes being exactly at the minimum: banana has 2 of 2 and cheese 0 of 0,
        // while Apple with 3 of 2 is left out.
        QCOMPARE(names({QString(), QString(), true}),
                 (QStringList{QStringLiteral("banana"), QStringLiteral("cheese")}));
        // The limit applies after sorting, so the one row is Apple although banana was saved
        // first.
        QCOMPARE(names({QString(), QString(), false, 1}), QStringList{QStringLiteral("Apple")});
        QCOMPARE(s.db->products({QStringLiteral("apple")}).first().value(QStringLiteral("qty")).toDouble(), 3.0);
        QCOMPARE(s.db->categories(), (QStringList{QStringLiteral("Dairy"), QStringLiteral("Fruit")}));
    }

    void searchTextIsBoundNotSpliced()
    {
        StoreFixture s;
        s.product(QStringLiteral("it's"), 1);
        // Spliced into the SQL, a lone quote would end the string literal early; bound, it is an
        // ordinary character found in "it's".
        QCOMPARE(s.db->products({QStringLiteral("'")}).size(), 1);
        // If this text were read as SQL, its OR 1=1 would let the stored product through.
        QCOMPARE(s.db->products({QStringLiteral("x' OR 1=1 --")}).size(), 0);
        QCOMPARE(s.db->customers(QStringLiteral("' OR ''='")).size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestStoreCatalogue)
#include "tst_store_catalogue.moc"
