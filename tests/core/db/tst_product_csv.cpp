/*
 * Checks the way product lists travel through CSV files. Text is split into records, the records
 * become a preview of product rows with their problems, the store marks barcodes it already holds,
 * and the import writes the rows that are still good. The marking has to come between reading and
 * importing, because the reader sees only the bytes of the file and not the store. The tests that
 * write build their own StoreFixture, so no rows pass from one to the next. The last test goes the
 * other way, from stored products to a file and back.
 */
#include "core/db/product_csv.h"
#include "core/i18n/translate.h"
#include "store_fixture.h"

#include <QtTest>

using namespace tovik;
using namespace Qt::Literals::StringLiterals;
using tovik::test::StoreFixture;

namespace {

// Gives one verdict per row in file order, so a single comparison covers good and bad rows and a
// failure shows which position differs.
QStringList problemsOf(const CsvImportPreview& p)
{
    QStringList out;
    for (const CsvProductRow& r : p.rows)
        out << (r.ok() ? u"ok"_s : r.problems.join(u"; "_s));
    return out;
}

} // namespace

class TstProductCsv : public QObject {
    Q_OBJECT

private slots:
    void fields_data()
    {
        QTest::addColumn<QString>("text");
        // Held as a string of one character; the test takes at(0), so an empty value here would
        // break it.
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QList<QStringList>>("records");
        QTest::newRow("plain") << u"a,b\n1,2\n"_s << u","_s << QList<QStringList>{{u"a"_s, u"b"_s}, {u"1"_s, u"2"_s}};
        QTest::newRow("CRLF, no last break")
            << u"a,b\r\n1,2"_s << u","_s << QList<QStringList>{{u"a"_s, u"b"_s}, {u"1"_s, u"2"_s}};
        QTest::newRow("quotes") << u"n,p\n\"Tea, green\",\"He said \"\"hi\"\"\"\n"_s << u","_s
                                << QList<QStringList>{{u"n"_s, u"p"_s}, {u"Tea, green"_s, u"He said \"hi\""_s}};
        // The CRLF inside the quotes belongs to the field and must come back unchanged, while the
        // one after 5 ends the record.
        QTest::newRow("break in quotes") << u"n;p\r\n\"two\r\nlines\";5\r\n"_s << u";"_s
                                         << QList<QStringList>{{u"n"_s, u"p"_s}, {u"two\r\nlines"_s, u"5"_s}};
        QTest::newRow("blank lines skipped") << u"a\n\n1\n\n"_s << u","_s << QList<QStringList>{{u"a"_s}, {u"1"_s}};
        // A line of bare delimiters is not a blank line: ",," must give a record of three empty
        // fields, where an empty line gives none.
        QTest::newRow("empty fields") << u"a,,c\n,,\n"_s << u","_s
                                      << QList<QStringList>{{u"a"_s, u""_s, u"c"_s}, {u""_s, u""_s, u""_s}};
    }
    void fields()
    {
        QFETCH(QString, text);
        QFETCH(QString, delimiter);
        QFETCH(QList<QStringList>, records);
        // Detection is checked by itself first; the parser then gets the expected delimiter.
        QCOMPARE(detectDelimiter(text), delimiter.at(0));
        QList<QStringList> got;
        for (const CsvRecord& r : parseCsv(text, delimiter.at(0)))
            got << r.fields;
        QCOMPARE(got, records);
    }

    // Good and bad rows: each bad one says why and is left out; the good ones are written
    // with their opening stock.
    void goodAndBadRows()
    {
        StoreFixture s;
        s.product(u"Existing"_s, 10, 0, {{u"barcode"_s, u"0004455"_s}});
        const QByteArray file = "Name,Barcode,Category,Unit,Cost,Price,Qty,Alert at\n"
                                "Green Tea,111,Tea,box,90,120,5,2\n"
                                ",222,Tea,pcs,1,2,3,0\n"
                                "Soap,333,,pcs,40,abc,1,0\n"
                                "Salt,4455,,,20,30,0,0\n"
                                "\"Rice, Basmati 5kg\",555,Grocery,bag,\"1,600\",\"1,850\",10,3\n"
                                "Rice again,0555,Grocery,bag,1,2,1,0\n"
                                "\xDA\x86\xDB\x8C\xD9\x86\xDB\x8C,666,,kg,100,160,2.5,1\n"
                                "Free,,,pcs,,0,,\n";
        CsvImportPreview preview = readProductCsv(file);
        QVERIFY(preview.error.isEmpty());
        // Without this step the Salt row would still look good, since only the store knows of
        // 4455.
        s.db->markTakenBarcodes(preview);
        QCOMPARE(problemsOf(preview),
                 (QStringList{u"ok"_s, u"Name missing"_s, u"Price is not a number"_s, u"Barcode already used"_s,
                              u"ok"_s, u"Barcode repeats line "_s + isolate(u"6"_s), u"ok"_s, u"Price missing"_s}));
        QCOMPARE(preview.rows[2].line, 4);
        const int before = s.db->changes();
        // All eight rows are handed over; the five with problems are skipped and not treated as a
        // failure.
        QCOMPARE(s.db->importProducts(preview.rows), 3);
        // The whole import moves the change counter by one, not by one per product.
        QCOMPARE(s.db->changes(), before + 1);
        QCOMPARE(s.count(u"products"_s), 4);
        const Row rice = s.db->productByBarcode(u"555"_s).value();
        QCOMPARE(rice.value(u"name"_s).toString(), u"Rice, Basmati 5kg"_s);
        // "1,850" is quoted in the file, so its comma is a thousands separator and must not end
        // the field or the number.
        QCOMPARE(rice.value(u"sale_price"_s).toDouble(), 1850.0);
        QCOMPARE(rice.value(u"purchase_price"_s).toDouble(), 1600.0);
        QCOMPARE(rice.value(u"min_stock"_s).toDouble(), 3.0);
        QCOMPARE(rice.value(u"qty"_s).toDouble(), 10.0);
        QCOMPARE(rice.value(u"unit"_s).toString(), u"bag"_s);
        const Row urdu = s.db->productByBarcode(u"666"_s).value();
        QCOMPARE(urdu.value(u"name"_s).toString(), QString::fromUtf8("\xDA\x86\xDB\x8C\xD9\x86\xDB\x8C"));
        QCOMPARE(urdu.value(u"qty"_s).toDouble(), 2.5);
        // One opening move for each imported row, with 5, 10 and 2.5 as quantities; the product
        // made beforehand adds none.
        QCOMPARE(s.db->scalar(u"SELECT COUNT(*) FROM stock_moves WHERE reason = 'opening'"_s).toInt(), 3);
        QCOMPARE(s.db->scalar(u"SELECT COUNT(*) FROM products WHERE synced = 0"_s).toInt(), 4);
    }

    void excelSemicolonWithBom()
    {
        StoreFixture s;
        const QByteArray file =
            "\xEF\xBB\xBF"
            "sep=;\r\n"
            "product name;sale price;stock;category\r\n"
            "\xDA\x86\xD8\xA7\xD8\xA6\xDB\x92 \"\"\xD9\x84\xD9\xBE\xD9\xB9\xD9\x86\"\";250;12;Tea\r\n"
            "\"Oil; 1 L\";620;3;Grocery\r\n";
        CsvImportPreview preview = readProductCsv(file);
        QVERIFY2(preview.error.isEmpty(), qPrintable(preview.error));
        QCOMPARE(problemsOf(preview), (QStringList{u"ok"_s, u"ok"_s}));
        QCOMPARE(preview.rows[1].product.value(u"name"_s).toString(), u"Oil; 1 L"_s);
        QCOMPARE(preview.rows[1].line, 4);
        QVERIFY(preview.rows[0].product.value(u"name"_s).toString().startsWith(QString::fromUtf8("\xDA\x86\xD8\xA7")));
        QCOMPARE(s.db->importProducts(preview.rows), 2);
        QCOMPARE(s.db->categories(), (QStringList{u"Grocery"_s, u"Tea"_s}));
    }

    void unreadableFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");
        // A byte order mark with nothing after it counts as empty.
        QTest::newRow("empty") << QByteArray("\xEF\xBB\xBF") << u"The file is empty"_s;
        QTest::newRow("no price column") << QByteArray(
            "name,qty\nTea,1\n") << u"The first line must name the columns, with at least \"name\" and \"price\""_s;
        // The byte E9 followed by a comma is not valid UTF-8. The whole file is refused, not just
        // the row that holds it.
        QTest::newRow("ANSI, not UTF-8")
            << QByteArray("name,price\nCaf\xE9,10\n")
            << u"The file is not UTF-8 text. In the spreadsheet choose Save as, \"CSV UTF-8\"."_s;
    }
    void unreadableFiles()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        const CsvImportPreview preview = readProductCsv(file);
        QCOMPARE(preview.error, error);
        QVERIFY(preview.rows.isEmpty());
    }

    // A row that fails while writing (its barcode was taken after the check) leaves the store
    // exactly as it was: none of the rows before it stays.
    void failureHalfWayWritesNothing()
    {
        StoreFixture s;
        QByteArray file = "name,barcode,price,qty\n";
        // Row 5, for example, becomes "Item 5,B5,10,1"; quantities run from 0 to 3.
        for (int i = 0; i < 400; ++i)
            file += QStringLiteral("Item %1,B%1,10,%2\n").arg(i).arg(i % 4).toUtf8();
        CsvImportPreview preview = readProductCsv(file);
        s.db->markTakenBarcodes(preview);
        QCOMPARE(preview.goodCount(), 400);
        // Lower case on purpose: b200 must clash with the B200 of the file. It is added after the
        // marking, so the preview still calls that row good and the clash appears only after 200
        // rows have gone before it.
        s.product(u"Taken meanwhile"_s, 5, 0, {{u"barcode"_s, u"b200"_s}}); // another till synced it in
        // Counted after the extra product is in, so a difference later can come only from the
        // import.
        const int products = s.count(u"products"_s), moves = s.count(u"stock_moves"_s), changes = s.db->changes();
        QVERIFY_THROWS_EXCEPTION(DbError, s.db->importProducts(preview.rows));
        QCOMPARE(s.count(u"products"_s), products);
        QCOMPARE(s.count(u"stock_moves"_s), moves);
        QCOMPARE(s.db->changes(), changes);
        // And the store still takes writes afterwards.
        preview.rows.removeAt(200);
        // With the clashing row gone, 399 remain. Had B0 to B199 stayed behind from the failed
        // try, this second one would clash with them.
        QCOMPARE(s.db->importProducts(preview.rows), 399);
    }

    void exportReadsBack()
    {
        StoreFixture s;
        s.product(u"Tea, \"Gold\""_s, 1250.5, 990,
                  {{u"barcode"_s, u"007"_s}, {u"unit"_s, u"box"_s}, {u"min_stock"_s, 2}});
        s.product(u"=HYPERLINK(\"x\")"_s, 10, 0, {{u"barcode"_s, u"+92300"_s}, {u"taxable"_s, 0}});
        s.product(QString::fromUtf8("\xDA\x86\xDB\x8C\xD9\x86\xDB\x8C"), 160, 0, {{u"tax_rate"_s, u"5.0"_s}});
        const Rows rows = s.db->products(ProductQuery(QString(), QString(), false, 100));
        const QByteArray file = writeProductCsv(rows);
        QVERIFY(file.startsWith("\xEF\xBB\xBF"));
        // A formula-like text goes out as text, so a spreadsheet shows it rather than runs it.
        QVERIFY(file.contains("'=HYPERLINK"));
        // A barcode that begins with a plus gets the apostrophe too. The reader has to take it off
        // again, or the comparison below would fail.
        QVERIFY(file.contains(",'+92300,"));
        const CsvImportPreview back = readProductCsv(file);
        QCOMPARE(back.rows.size(), 3);
        // Rows are matched by position, so the file must keep the order of the query.
        for (int i = 0; i < 3; ++i) {
            // Values are compared as text, because the store may hold a number where the reader
            // holds a string. Quantity is not among the compared keys.
            for (const char* key :
                 {"name", "barcode", "unit", "sale_price", "purchase_price", "min_stock", "taxable", "tax_rate"})
                QCOMPARE(back.rows[i].product.value(QString::fromLatin1(key)).toString(),
                         rows[i].value(QString::fromLatin1(key)).toString());
        }
    }
};

QTEST_MAIN(TstProductCsv)
#include "tst_product_csv.moc"
