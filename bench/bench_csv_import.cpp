// Importing a spreadsheet of 2,000 products into a large shop: reading and checking the file,
// then writing every row with its opening stock move in one transaction. Goal: under 1 s.
//
// bench_csv_import [FOLDER]: FOLDER holding bench_store's shop (pos_1.db) is copied and the copy
// used; without it a shop of 20,000 products is built for the run.

#include "core/db/app_db.h"
#include "core/db/product_csv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace tovik;

namespace {

// Times a product import stage by stage over several runs on one shop database and sets it beside
// a floor of bare inserts. Each run generates a new file, parses it, marks barcodes already taken
// and imports the rows, then writes those rows again through two prepared statements. Nothing is
// rolled back, so a built shop grows by 4,000 products a run and holds 44,000 before the seventh.
// The medians are printed at the end.
constexpr int kRows = 2000;
constexpr int kShopProducts = 20000;
constexpr int kRuns = 7;
const QString kDevice = QStringLiteral("bench-csv");

// The run number goes into every barcode, so a later run never repeats an earlier one's. Run 3,
// row 42 gives "Item 3 42;7703000042;Grocery;pcs;92;102;0;2".
QByteArray spreadsheet(int run)
{
    // Excel's form: BOM, semicolons, quoted names with the delimiter in them, Urdu names.
    QByteArray out = "\xEF\xBB\xBFname;barcode;category;unit;cost;price;qty;min_stock\r\n";
    for (int i = 0; i < kRows; ++i) {
        // Every fifth name carries a semicolon inside quotes, so a reader that split on each
        // semicolon would shift that row's columns.
        const QString name =
            i % 5 == 0 ? QStringLiteral("\"چاول; باسمتی %1\"").arg(i) : QStringLiteral("Item %1 %2").arg(run).arg(i);
        out += QStringLiteral("%1;77%2%3;Grocery;pcs;%4;%5;%6;2\r\n")
                   .arg(name)
                   .arg(run, 2, 10, QLatin1Char('0'))
                   .arg(i, 6, 10, QLatin1Char('0'))
                   .arg(50 + i % 400)
                   .arg(60 + i % 500)
                   .arg(i % 7)
                   .toUtf8();
    }
    return out;
}

void buildShop(AppDb& db)
{
    // SQLite refuses to change this setting inside a transaction, so it is switched before the
    // transaction begins and restored after the commit.
    db.exec(QStringLiteral("PRAGMA synchronous=OFF")); // set-up only
    AppDb::Transaction tx(db);
    for (int i = 0; i < kShopProducts; ++i) {
        const QString id = newId();
        db.exec(
            QStringLiteral("INSERT INTO products (id, name, barcode, sale_price, updated_at) VALUES (?, ?, ?, ?, 1)"),
            {id, QStringLiteral("Shop item %1").arg(i), QStringLiteral("00%1").arg(890000000 + i), 10.0 + i % 500});
        db.exec(QStringLiteral("INSERT INTO stock_moves (id, product_id, qty, reason, updated_at) VALUES (?, ?, 12, "
                               "'opening', 1)"),
                {newId(), id});
    }
    tx.commit();
    db.exec(QStringLiteral("PRAGMA synchronous=FULL"));
}

// Takes the list by value, so sorting leaves the caller's order alone. Seven runs give index 3; an
// empty list gives 0.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.value(v.size() / 2);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Declared before the database handle, so the handle is destroyed first and the folder is
    // removed after it.
    QTemporaryDir tmp;
    const QString path = QDir(tmp.path()).filePath(QStringLiteral("shop.db"));
    const QString source = argc > 1 ? QDir(QString::fromLocal8Bit(argv[1])).filePath(AppDb::fileNameFor(1)) : QString();
    if (!source.isEmpty() && QFile::exists(source)) {
        QFile::copy(source, path);
        std::printf("copied the large shop from %s\n", qPrintable(source));
    } else {
        auto db = AppDb::openFile(path, kDevice);
        buildShop(*db);
        std::printf("built a shop of %d products\n", kShopProducts);
    }
    auto db = AppDb::openFile(path, kDevice);
    QList<double> read, check, write, total, floor;
    for (int run = 0; run < kRuns; ++run) {
        const QByteArray file = spreadsheet(run);
        QElapsedTimer t;
        t.start();
        CsvImportPreview preview = readProductCsv(file);
        const double r = t.nsecsElapsed() / 1e6;
        db->markTakenBarcodes(preview);
        // The timer is never restarted between stages, so earlier stages are subtracted: readings
        // of 100, 130 and 400 ms mean 100 to read, 30 to check and 270 to write.
        const double c = t.nsecsElapsed() / 1e6 - r;
        const int n = db->importProducts(preview.rows);
        const double all = t.nsecsElapsed() / 1e6;
        // A run that skipped rows would time a smaller job, so it ends the benchmark instead of
        // counting.
        if (n != kRows || !preview.error.isEmpty())
            qFatal("imported %d of %d rows: %s", n, kRows, qPrintable(preview.error));
        read << r;
        check << c;
        write << all - r - c;
        total << all;

        // The floor: the same rows as two prepared inserts in one transaction, nothing checked.
        t.restart();
        QSqlDatabase& conn = db->connection();
        conn.transaction();
        QSqlQuery p(conn), m(conn);
        p.prepare(
            QStringLiteral("INSERT INTO products (id, name, barcode, sale_price, updated_at) VALUES (?, ?, ?, ?, ?)"));
        m.prepare(QStringLiteral("INSERT INTO stock_moves (id, product_id, qty, reason, updated_at) VALUES (?, ?, ?, "
                                 "'opening', ?)"));
        for (const CsvProductRow& row : preview.rows) {
            const QString id = newId();
            // Values bind by position, so this order must follow the column list in the prepared
            // statement.
            p.addBindValue(id);
            p.addBindValue(row.product.value(QStringLiteral("name")));
            // The prefix keeps these barcodes apart from the ones the import has just stored.
            p.addBindValue(QString(QStringLiteral("F") + row.product.value(QStringLiteral("barcode")).toString()));
            p.addBindValue(row.product.value(QStringLiteral("sale_price")));
            p.addBindValue(1);
            p.exec();
            m.addBindValue(newId());
            m.addBindValue(id);
            m.addBindValue(row.openingQty);
            m.addBindValue(1);
            m.exec();
        }
        conn.commit();
        floor << t.nsecsElapsed() / 1e6;
    }
    std::printf("read the file    median %8.2f ms\n", median(read));
    std::printf("check barcodes   median %8.2f ms\n", median(check));
    std::printf("write the rows   median %8.2f ms\n", median(write));
    // The median of whole runs, not the sum of the three stage medians, so the printed stages need
    // not add up to it.
    const double m = median(total);
    std::printf("import %d rows median %8.2f ms   floor %8.2f ms (bare inserts)   goal < 1000 ms%s\n", kRows, m,
                median(floor), m >= 1000 ? "  MISSED" : "");
    // A missed goal shows only in the printed text; the exit code stays 0.
    return 0;
}
