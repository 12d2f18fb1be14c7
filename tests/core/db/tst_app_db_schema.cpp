/*
 * Checks that opening a store always ends in the same version-4 schema, whether the file is new,
 * older, half upgraded or short of indexes, and that existing rows survive. Old files are written
 * by hand from the SQL lists below through makeFile(), then opened with AppDb::open() and judged
 * by verifyCurrentSchema() against a fixed column list and a freshly made store. The database
 * folder is shared by the whole process, so helpers that move it must put it back. Later tests
 * cover settings, the staff list, transactions, the change counter and the small value helpers.
 */
#include "core/db/app_db.h"
#include "core/db/schema.h"
#include "support/test_env.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace tovik;

namespace {

// Column order of every table at version 4; added columns follow the original ones.
const QMap<QString, QStringList>& expectedColumns()
{
    // Built on the first call and kept, so the returned reference stays valid. The names are split
    // at blanks, and adjacent literals are joined without one: a list that runs over two literals
    // needs the blank at the end of the first, as in "min_stock ", or two columns would merge into
    // one name.
    static const QMap<QString, QStringList> cols = {
        {QStringLiteral("products"),
         QString::fromLatin1("id name description barcode category unit purchase_price sale_price min_stock "
                             "active deleted updated_at synced taxable tax_rate col_stamps")
             .split(QLatin1Char(' '))},
        {QStringLiteral("customers"),
         QString::fromLatin1("id name phone address deleted updated_at synced col_stamps").split(QLatin1Char(' '))},
        {QStringLiteral("sales"),
         QString::fromLatin1("id invoice_no customer_id subtotal discount total paid payment_method device_id "
                             "updated_at synced tax tax_incl cashier")
             .split(QLatin1Char(' '))},
        {QStringLiteral("sale_items"),
         QString::fromLatin1("id sale_id product_id name qty price cost updated_at synced tax_rate")
             .split(QLatin1Char(' '))},
        {QStringLiteral("cash_entries"),
         QString::fromLatin1("id type category amount note customer_id ref_id updated_at synced supplier_id")
             .split(QLatin1Char(' '))},
        {QStringLiteral("stock_moves"),
         QString::fromLatin1("id product_id qty reason ref_id updated_at synced").split(QLatin1Char(' '))},
        {QStringLiteral("sale_voids"),
         QString::fromLatin1("id sale_id note updated_at synced").split(QLatin1Char(' '))},
        {QStringLiteral("settings"),
         QString::fromLatin1("id shop_name shop_address shop_phone receipt_footer currency updated_at synced "
                             "tax_name tax_rate tax_inclusive owner_pin_hash col_stamps")
             .split(QLatin1Char(' '))},
        {QStringLiteral("suppliers"),
         QString::fromLatin1("id name phone address deleted updated_at synced col_stamps").split(QLatin1Char(' '))},
        {QStringLiteral("purchases"),
         QString::fromLatin1("id supplier_id product_id qty cost total paid note updated_at synced")
             .split(QLatin1Char(' '))},
        {QStringLiteral("staff"),
         QString::fromLatin1("id name pin_hash role perms active deleted updated_at synced col_stamps")
             .split(QLatin1Char(' '))},
        {QStringLiteral("sale_returns"),
         QString::fromLatin1("id sale_id sale_item_id product_id name qty amount tax disc price_total cost_total "
                             "credit_adj cash note updated_at synced")
             .split(QLatin1Char(' '))},
    };
    return cols;
}

// The tables as the first release wrote them, with one row each, at user_version 1.
const char* const kVersion1[] = {
    "CREATE TABLE products (id TEXT PRIMARY KEY, name TEXT NOT NULL, description TEXT DEFAULT '', barcode TEXT "
    "DEFAULT '', category TEXT DEFAULT '', unit TEXT DEFAULT 'pcs', purchase_price REAL DEFAULT 0, sale_price "
    "REAL DEFAULT 0, min_stock REAL DEFAULT 0, active INTEGER DEFAULT 1, deleted INTEGER DEFAULT 0, updated_at "
    "INTEGER NOT NULL, synced INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX ix_products_barcode ON products(barcode)",
    "CREATE TABLE customers (id TEXT PRIMARY KEY, name TEXT NOT NULL, phone TEXT DEFAULT '', address TEXT "
    "DEFAULT '', deleted INTEGER DEFAULT 0, updated_at INTEGER NOT NULL, synced INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE sales (id TEXT PRIMARY KEY, invoice_no TEXT, customer_id TEXT, subtotal REAL, discount REAL, "
    "total REAL, paid REAL, payment_method TEXT, device_id TEXT, updated_at INTEGER NOT NULL, synced INTEGER NOT "
    "NULL DEFAULT 0)",
    "CREATE INDEX ix_sales_time ON sales(updated_at)",
    "CREATE TABLE sale_items (id TEXT PRIMARY KEY, sale_id TEXT, product_id TEXT, name TEXT, qty REAL, price "
    "REAL, cost REAL, updated_at INTEGER NOT NULL, synced INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX ix_items_sale ON sale_items(sale_id)",
    "CREATE TABLE cash_entries (id TEXT PRIMARY KEY, type TEXT, category TEXT, amount REAL, note TEXT DEFAULT "
    "'', customer_id TEXT, ref_id TEXT, updated_at INTEGER NOT NULL, synced INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX ix_cash_time ON cash_entries(updated_at)",
    "CREATE TABLE stock_moves (id TEXT PRIMARY KEY, product_id TEXT, qty REAL, reason TEXT, ref_id TEXT, "
    "updated_at INTEGER NOT NULL, synced INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX ix_moves_product ON stock_moves(product_id)",
    "INSERT INTO products (id, name, barcode, sale_price, updated_at, synced) VALUES ('p1', 'Tea 200g', "
    "'0001234', 350, 1000, 1)",
    "INSERT INTO customers (id, name, phone, updated_at) VALUES ('c1', 'Bilal', '0300', 1000)",
    "INSERT INTO sales (id, invoice_no, subtotal, discount, total, paid, payment_method, device_id, updated_at) "
    "VALUES ('s1', 'A-1', 700, 0, 700, 700, 'cash', 'dev', 2000)",
    "INSERT INTO sale_items (id, sale_id, product_id, name, qty, price, cost, updated_at) VALUES ('i1', 's1', "
    "'p1', 'Tea 200g', 2, 350, 300, 2000)",
    "INSERT INTO cash_entries (id, type, category, amount, ref_id, updated_at) VALUES ('e1', 'in', 'sale', 700, "
    "'s1', 2000)",
    "INSERT INTO stock_moves (id, product_id, qty, reason, ref_id, updated_at) VALUES ('m1', 'p1', -2, 'sale', "
    "'s1', 2000)",
};

// Run after kVersion1, never alone: together they make a version-2 file. The settings row has no
// tax columns yet, so the upgrade test can tell columns added with NULL from values that were
// there before.
const char* const kVersion2Extra[] = {
    "CREATE TABLE sale_voids (id TEXT PRIMARY KEY, sale_id TEXT, note TEXT DEFAULT '', updated_at INTEGER NOT "
    "NULL, synced INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX ix_voids_sale ON sale_voids(sale_id)",
    "CREATE TABLE settings (id TEXT PRIMARY KEY, shop_name TEXT, shop_address TEXT, shop_phone TEXT, "
    "receipt_footer TEXT, currency TEXT, updated_at INTEGER NOT NULL, synced INTEGER NOT NULL DEFAULT 0)",
    "INSERT INTO settings (id, shop_name, currency, updated_at) VALUES ('00000000-0000-0000-0000-000000000001', "
    "'Bilal Store', 'PKR', 3000)",
};

// Builds on the two lists above and needs their tables, since it alters settings as well as
// products and sales. The tax_rate columns of products and sale_items, the col_stamps columns and
// the sale_returns table are absent on purpose: they are what the step to version 4 has to add.
const char* const kVersion3Extra[] = {
    "ALTER TABLE products ADD COLUMN taxable INTEGER DEFAULT 1",
    "ALTER TABLE sales ADD COLUMN tax REAL DEFAULT 0",
    "ALTER TABLE sales ADD COLUMN tax_incl INTEGER DEFAULT 0",
    "ALTER TABLE sales ADD COLUMN cashier TEXT DEFAULT ''",
    "ALTER TABLE cash_entries ADD COLUMN supplier_id TEXT",
    "ALTER TABLE settings ADD COLUMN tax_name TEXT",
    "ALTER TABLE settings ADD COLUMN tax_rate TEXT",
    "ALTER TABLE settings ADD COLUMN tax_inclusive TEXT",
    "ALTER TABLE settings ADD COLUMN owner_pin_hash TEXT",
    "CREATE TABLE suppliers (id TEXT PRIMARY KEY, name TEXT NOT NULL, phone TEXT DEFAULT '', address TEXT "
    "DEFAULT '', deleted INTEGER DEFAULT 0, updated_at INTEGER NOT NULL, synced INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE purchases (id TEXT PRIMARY KEY, supplier_id TEXT, product_id TEXT, qty REAL, cost REAL, total "
    "REAL, paid REAL, note TEXT DEFAULT '', updated_at INTEGER NOT NULL, synced INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX ix_purchases_supplier ON purchases(supplier_id)",
    "CREATE TABLE staff (id TEXT PRIMARY KEY, name TEXT NOT NULL, pin_hash TEXT DEFAULT '', role TEXT DEFAULT "
    "'', perms TEXT DEFAULT '', active INTEGER DEFAULT 1, deleted INTEGER DEFAULT 0, updated_at INTEGER NOT "
    "NULL, synced INTEGER NOT NULL DEFAULT 0)",
    "INSERT INTO staff (id, name, pin_hash, updated_at) VALUES ('st1', 'Kamran', 'abc', 4000)",
};

// Writes a file by hand with plain SQL, outside the store.
void makeFile(const QString& path, int version, const QList<const char*>& statements)
{
    // Qt keeps connections by name for the whole process. Deriving the name from the path keeps
    // this one apart from those of other files.
    const QString name = QStringLiteral("fixture-") + path;
    {
        // The inner block ends the life of the query and the database handle before
        // removeDatabase() runs; Qt warns that the connection is still in use if either is left.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const char* sql : statements)
            QVERIFY2(q.exec(QString::fromLatin1(sql)), qPrintable(q.lastError().text()));
        QVERIFY(q.exec(QStringLiteral("PRAGMA user_version=%1").arg(version)));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Adds up the lists in order, so version 3 gives the statements of 1, 2 and 3. The order must hold
// because later lists alter tables that earlier ones create.
QList<const char*> statementsFor(int version)
{
    QList<const char*> all;
    for (const char* s : kVersion1)
        all << s;
    if (version >= 2)
        for (const char* s : kVersion2Extra)
            all << s;
    if (version >= 3)
        for (const char* s : kVersion3Extra)
            all << s;
    return all;
}

// table_info returns one row per column in the table's own order, which lets the caller compare
// order as well as names. A table that does not exist gives an empty list, not an error, and so
// fails that comparison.
QStringList columnsOf(AppDb& db, const QString& table)
{
    QStringList names;
    for (const Row& r : db.select(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        names << r.value(QStringLiteral("name")).toString();
    return names;
}

// For an index the SQL is added to the name, so an index of the right name over the wrong columns
// still shows as a difference. Tables go by name only, because the stored text of a table that
// gained columns by ALTER differs from that of a new one; columnsOf() covers their columns. Names
// starting with sqlite_ are SQLite's own and are left out.
QStringList namesOf(AppDb& db, const char* type)
{
    QStringList out;
    for (const Row& r : db.select(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = ? AND name NOT "
                                                 "LIKE 'sqlite_%' ORDER BY name"),
                                  {QString::fromLatin1(type)}))
        out << r.value(QStringLiteral("name")).toString()
                   + (QLatin1String(type) == QLatin1String("index")
                          ? QStringLiteral(": ") + r.value(QStringLiteral("sql")).toString()
                          : QString());
    return out;
}

// What a file made today holds: every upgraded file must end up with the same tables and indexes.
struct FreshSchema {
    QStringList tables;
    QStringList indexes;
};

// Makes a store in a folder of its own and reads its names. finishBuilds() is not called here
// although the result is compared with files that have been through it, so a new file has to hold
// all its tables and indexes as soon as it is opened.
FreshSchema freshSchema()
{
    // Remembered because the folder is one setting for the whole process: without putting it back,
    // later opens in the calling test would look in a folder that has been deleted.
    const QString folder = AppDb::databaseFolder();
    QTemporaryDir elsewhere;
    AppDb::setDatabaseFolder(elsewhere.path());
    FreshSchema out;
    {
        // The inner block closes the store before its temporary folder is removed.
        auto db = AppDb::open(1, QStringLiteral("fresh"));
        out = {namesOf(*db, "table"), namesOf(*db, "index")};
    }
    AppDb::setDatabaseFolder(folder);
    return out;
}

void verifyCurrentSchema(AppDb& db)
{
    // Read before finishBuilds(), so the file must already be marked as version 4 when the open
    // returns, not only once the later builds are done.
    QCOMPARE(db.scalar(QStringLiteral("PRAGMA user_version")).toInt(), 4);
    // What is only for speed or derived is built after the open; the file is whole after it.
    db.finishBuilds();
    const QMap<QString, QStringList>& expected = expectedColumns();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(columnsOf(db, it.key()), it.value());
    const FreshSchema fresh = freshSchema();
    // Besides the synced tables: the derived report totals.
    for (const QString& table : expected.keys())
        QVERIFY2(fresh.tables.contains(table), qPrintable(table));
    QVERIFY(fresh.tables.contains(QStringLiteral("totals_sales")));
    // Guards the comparisons below: if the query for names returned little or nothing, two nearly
    // empty lists would agree and prove nothing.
    QVERIFY(fresh.indexes.size() > 10);
    // Whole lists are compared, so a table left over from an upgrade fails just as a missing one
    // does.
    QCOMPARE(namesOf(db, "table"), fresh.tables);
    QCOMPARE(namesOf(db, "index"), fresh.indexes);
}

// A file that cannot be opened gives an empty array, which can never equal a SHA-256 digest of 32
// bytes.
QByteArray digestOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

class TestAppDbSchema : public QObject {
    Q_OBJECT

private slots:
    void newFileHasEveryTableAndIndex()
    {
        test::TempSupportDir dir;
        auto db = AppDb::open(7, QStringLiteral("device-a"));
        // The number passed to open() becomes part of the file name, which is what keeps accounts
        // apart.
        QCOMPARE(db->filePath(), AppDb::databaseFolder() + QStringLiteral("/pos_7.db"));
        QCOMPARE(db->deviceId(), QStringLiteral("device-a"));
        // Creating the tables is not a change to the shop's data, so the counter must still be at
        // 0.
        QCOMPARE(db->changes(), 0);
        verifyCurrentSchema(*db);
        QCOMPARE(db->scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    }

    void upgradeKeepsRowsAndAddsDefaults_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("version 1") << 1;
        QTest::newRow("version 2") << 2;
        QTest::newRow("version 3") << 3;
    }

    void upgradeKeepsRowsAndAddsDefaults()
    {
        QFETCH(int, version);
        test::TempSupportDir dir;
        const QString path = AppDb::databaseFolder() + QStringLiteral("/pos_5.db");
        makeFile(path, version, statementsFor(version));

        auto db = AppDb::open(5, QStringLiteral("dev"));
        verifyCurrentSchema(*db);

        const Row p = *db->selectOne(QStringLiteral("SELECT * FROM products WHERE id='p1'"));
        QCOMPARE(p.value(QStringLiteral("name")).toString(), QStringLiteral("Tea 200g"));
        QCOMPARE(p.value(QStringLiteral("barcode")).toString(), QStringLiteral("0001234"));
        // The product was written with synced = 1 and must keep it: the upgrade may add columns
        // but not alter the sync mark of existing rows.
        QCOMPARE(p.value(QStringLiteral("synced")).toInt(), 1);
        // The two new product columns differ in their defaults. Old products become taxable, while
        // their rate stays NULL, meaning that they have none of their own.
        QCOMPARE(p.value(QStringLiteral("taxable")).toInt(), 1);
        QVERIFY(p.value(QStringLiteral("tax_rate")).isNull());

        const Row s = *db->selectOne(QStringLiteral("SELECT * FROM sales WHERE id='s1'"));
        QCOMPARE(num0(s.value(QStringLiteral("total"))), 700.0);
        QCOMPARE(num0(s.value(QStringLiteral("tax"))), 0.0);
        QCOMPARE(s.value(QStringLiteral("tax_incl")).toInt(), 0);
        QCOMPARE(s.value(QStringLiteral("cashier")).toString(), QString());
        // QCOMPARE treats a null QString and an empty one as equal, so the line above cannot tell
        // them apart. This one shows that the column was filled with '' and not left NULL.
        QVERIFY(!s.value(QStringLiteral("cashier")).isNull());

        QVERIFY(db->selectOne(QStringLiteral("SELECT * FROM sale_items WHERE id='i1'"))
                    ->value(QStringLiteral("tax_rate"))
                    .isNull());
        QVERIFY(db->selectOne(QStringLiteral("SELECT * FROM cash_entries WHERE id='e1'"))
                    ->value(QStringLiteral("supplier_id"))
                    .isNull());
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM stock_moves")).toInt(), 1);
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM customers")).toInt(), 1);

        const auto settings = db->settingsRow();
        // Only files from version 2 on were written with a settings row. A version-1 file gains
        // the table but no row, and settingsRow() must then report nothing instead of making one
        // up.
        if (version >= 2) {
            QVERIFY(settings);
            QCOMPARE(settings->value(QStringLiteral("shop_name")).toString(), QStringLiteral("Bilal Store"));
            QVERIFY(settings->value(QStringLiteral("tax_name")).isNull());
        } else {
            QVERIFY(!settings);
        }
        // The staff row belongs to the version-3 list, so the older files end with an empty table.
        QCOMPARE(db->staffList().size(), version >= 3 ? 1 : 0);
    }

    void stepRerunSkipsColumnsAlreadyThere()
    {
        // A version-2 file that already gained products.taxable (a step cut short earlier).
        test::TempSupportDir dir;
        const QString path = AppDb::databaseFolder() + QStringLiteral("/pos_9.db");
        auto statements = statementsFor(2);
        // The default is 0 here where the upgrade would use 1, so the value read at the end shows
        // which of the two columns the file has. The staff table is there early as well, without
        // col_stamps: the upgrade has to accept the existing table and still add that column.
        statements << "ALTER TABLE products ADD COLUMN taxable INTEGER DEFAULT 0"
                   << "CREATE TABLE staff (id TEXT PRIMARY KEY, name TEXT NOT NULL, pin_hash TEXT DEFAULT '', "
                      "role TEXT DEFAULT '', perms TEXT DEFAULT '', active INTEGER DEFAULT 1, deleted INTEGER "
                      "DEFAULT 0, updated_at INTEGER NOT NULL, synced INTEGER NOT NULL DEFAULT 0)";
        // Marked as version 2 despite the extra parts, so the step to version 3 runs and meets
        // what is already there.
        makeFile(path, 2, statements);

        auto db = AppDb::open(9, QStringLiteral("dev"));
        verifyCurrentSchema(*db);
        // The column that was there keeps its own default; it is not added twice.
        QCOMPARE(db->selectOne(QStringLiteral("SELECT taxable FROM products WHERE id='p1'"))
                     ->value(QStringLiteral("taxable"))
                     .toInt(),
                 0);
    }

    void failedUpgradeLeavesFileUnchanged()
    {
        // A version-1 file without its sales table: the version-3 step cannot add sales.tax.
        test::TempSupportDir dir;
        const QString path = AppDb::databaseFolder() + QStringLiteral("/pos_3.db");
        QList<const char*> statements;
        for (const char* s : kVersion1) {
            const QString sql = QString::fromLatin1(s);
            // The blank before the name matters: it matches the table, its index and its row,
            // three statements in all, but not sale_items, whose name goes on with an underscore.
            if (!sql.contains(QLatin1String(" sales")) && !sql.contains(QLatin1String("INTO sales")))
                statements << s;
        }
        makeFile(path, 1, statements);
        // Taken before the store sees the file; afterwards there would be nothing to compare with.
        const QByteArray before = digestOf(path);

        QVERIFY_THROWS_EXCEPTION(DbError, AppDb::open(3, QStringLiteral("dev")));

        QCOMPARE(digestOf(path), before);
        // An unchanged main file is not proof enough, because in WAL mode written pages wait in
        // the -wal file beside it. That file must be missing or empty.
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")) || QFile(path + QStringLiteral("-wal")).size() == 0);
        // The store does not hold the file open after a failed open.
        auto again = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        again.setDatabaseName(path);
        QVERIFY(again.open());
        QSqlQuery q(again);
        QVERIFY(q.exec(QStringLiteral("PRAGMA user_version")) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN ('sale_voids','settings')"))
                && q.next());
        // These two tables come from the step to version 2, which could succeed by itself. Their
        // absence shows that a failure in a later step also undoes the earlier ones.
        QCOMPARE(q.value(0).toInt(), 0);
        // The order counts: the query lets go of the connection, the connection is closed, the
        // handle is replaced, and only then is the name removed. Qt warns if a handle or query
        // still uses the connection at that point.
        q = QSqlQuery();
        again.close();
        again = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }

    void newerVersionIsLeftAloneAndMarkedCurrent()
    {
        test::TempSupportDir dir;
        {
            // The block closes the store, so that the next open reads the raised version from the
            // file as a fresh start would. That open sets the mark back to 4 and leaves the
            // unknown table in place.
            auto db = AppDb::open(11, QStringLiteral("dev"));
            db->exec(QStringLiteral("PRAGMA user_version=6"));
            db->exec(QStringLiteral("CREATE TABLE future_table (id TEXT)"));
        }
        auto db = AppDb::open(11, QStringLiteral("dev"));
        QCOMPARE(db->scalar(QStringLiteral("PRAGMA user_version")).toInt(), 4);
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='future_table'")).toInt(), 1);
    }

    void currentFileGainsMissingQueryIndexes()
    {
        // A file written at version 4 before the large-shop indexes existed.
        test::TempSupportDir dir;
        {
            auto db = AppDb::open(12, QStringLiteral("dev"));
            // The version mark stays at 4 while these go, so no upgrade step is due and the
            // indexes have to come back by another way. DROP INDEX has no IF EXISTS here: SQLite
            // reports an error for a name that is not there, so the list must match what a new
            // file holds.
            for (const char* ix :
                 {"ix_products_barcode_key", "ix_products_name", "ix_moves_product_qty", "ix_sales_credit",
                  "ix_cash_customer", "ix_cash_supplier", "ix_sales_credit_id", "ix_items_time", "ix_cash_category",
                  "ix_returns_time", "ix_sales_unsent", "ix_sales_invoice"})
                db->exec(QStringLiteral("DROP INDEX %1").arg(QString::fromLatin1(ix)));
        }
        auto db = AppDb::open(12, QStringLiteral("dev"));
        verifyCurrentSchema(*db);
    }

    void eachAccountHasItsOwnFile()
    {
        test::TempSupportDir dir;
        // Both stores are open at the same time, so a row showing up in the second would mean that
        // they share a connection or a file.
        auto a = AppDb::open(1, QStringLiteral("dev"));
        auto b = AppDb::open(2, QStringLiteral("dev"));
        a->exec(QStringLiteral("INSERT INTO customers (id, name, updated_at) VALUES ('x', 'Only in 1', 1)"));
        QCOMPARE(b->scalar(QStringLiteral("SELECT count(*) FROM customers")).toInt(), 0);
        QVERIFY(QFile::exists(AppDb::databaseFolder() + QStringLiteral("/pos_1.db")));
        QVERIFY(QFile::exists(AppDb::databaseFolder() + QStringLiteral("/pos_2.db")));
    }

    void staffListSkipsDeletedAndSortsByNameIgnoringCase()
    {
        test::TempSupportDir dir;
        auto db = AppDb::open(1, QStringLiteral("dev"));
        // The columns are id, name, active and deleted. Ali is inactive but still listed; Aamir is
        // deleted and must be missing, though he would sort first.
        const QVariantList rows[] = {
            {QStringLiteral("1"), QStringLiteral("zara"), 1, 0},
            {QStringLiteral("2"), QStringLiteral("Ali"), 0, 0},
            {QStringLiteral("3"), QStringLiteral("bilal"), 1, 0},
            {QStringLiteral("4"), QStringLiteral("Aamir"), 1, 1},
        };
        for (const QVariantList& r : rows)
            db->exec(QStringLiteral("INSERT INTO staff (id, name, active, deleted, updated_at) VALUES (?,?,?,?,1)"), r);
        QStringList names;
        for (const Row& r : db->staffList())
            names << r.value(QStringLiteral("name")).toString();
        QCOMPARE(names, (QStringList{QStringLiteral("Ali"), QStringLiteral("bilal"), QStringLiteral("zara")}));
    }

    void saveSettingsReplacesTheOneRow()
    {
        test::TempSupportDir dir;
        auto db = AppDb::open(1, QStringLiteral("dev"));
        QVERIFY(!db->settingsRow());
        // Attached after the open, so it counts the two writes below and nothing else.
        QSignalSpy spy(db.get(), &AppDb::changed);
        db->saveSettings({{QStringLiteral("shop_name"), QStringLiteral("First")},
                          {QStringLiteral("tax_rate"), QStringLiteral("17")}});
        // Leaves out tax_rate and names currency for the first time. The second write must update
        // the same row in the columns it names and leave the others as they are.
        db->saveSettings({{QStringLiteral("shop_name"), QStringLiteral("Second")},
                          {QStringLiteral("currency"), QStringLiteral("PKR")}});
        QCOMPARE(spy.count(), 2); // every settings write moves the change counter itself
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM settings")).toInt(), 1);
        const Row row = *db->settingsRow();
        QCOMPARE(row.value(QStringLiteral("id")).toString(), QString::fromLatin1(AppDb::kSettingsId));
        QCOMPARE(row.value(QStringLiteral("shop_name")).toString(), QStringLiteral("Second"));
        // A setting not written again keeps its value: two tills editing different settings both win.
        QCOMPARE(row.value(QStringLiteral("tax_rate")).toString(), QStringLiteral("17"));
        // A saved setting is marked as not yet sent.
        QCOMPARE(row.value(QStringLiteral("synced")).toInt(), 0);
        QVERIFY(row.value(QStringLiteral("updated_at")).toLongLong() > 0);
        // Keys stand for column names, which SQL cannot take as bound values, so one that names no
        // setting has to end in a DbError.
        QVERIFY_THROWS_EXCEPTION(DbError, db->saveSettings({{QStringLiteral("shop_name;--"), QStringLiteral("x")}}));
    }

    void bumpCountsAndSignals()
    {
        test::TempSupportDir dir;
        auto db = AppDb::open(1, QStringLiteral("dev"));
        QSignalSpy spy(db.get(), &AppDb::changed);
        db->_bump();
        db->_bump();
        QCOMPARE(db->changes(), 2);
        QCOMPARE(spy.count(), 2);
        // The signal carries the new count: the second one delivers 2.
        QCOMPARE(spy.at(1).at(0).toInt(), 2);
    }

    void transactionRollsBackUnlessCommitted()
    {
        test::TempSupportDir dir;
        auto db = AppDb::open(1, QStringLiteral("dev"));
        {
            // The braces are the point of the test: the transaction ends where tx goes out of
            // scope, and without a commit() the row is taken back. The count is read after the
            // block for that reason.
            AppDb::Transaction tx(*db);
            db->exec(QStringLiteral("INSERT INTO customers (id, name, updated_at) VALUES ('a', 'A', 1)"));
        }
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM customers")).toInt(), 0);
        {
            AppDb::Transaction tx(*db);
            // Uses the same id as the row that was rolled back. Had that row stayed, the primary
            // key would refuse this one.
            db->exec(QStringLiteral("INSERT INTO customers (id, name, updated_at) VALUES ('a', 'A', 1)"));
            tx.commit();
        }
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM customers")).toInt(), 1);
    }

    void helpers_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("null") << QVariant() << 0.0;
        // A variant can have a type and still be null. It must count as 0 just like a variant
        // without a type.
        QTest::newRow("typed null") << QVariant(QMetaType(QMetaType::Double)) << 0.0;
        QTest::newRow("integer") << QVariant(3) << 3.0;
        // Five billion does not fit in 32 bits, so a conversion by way of int would give a wrong
        // number here.
        QTest::newRow("long") << QVariant(qint64(5000000000)) << 5000000000.0;
        QTest::newRow("real") << QVariant(2.25) << 2.25;
        QTest::newRow("numeric text") << QVariant(QStringLiteral("1.5")) << 1.5;
        QTest::newRow("other text") << QVariant(QStringLiteral("abc")) << 0.0;
    }

    void helpers()
    {
        QFETCH(QVariant, value);
        QFETCH(double, expected);
        QCOMPARE(num0(value), expected);
    }

    void newIdIsLowerCaseVersion4()
    {
        // The fixed 4 is the UUID version, and the group after it must start with 8, 9, a or b,
        // the standard variant. Capital letters do not match.
        const QRegularExpression form(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            const QString id = newId();
            QVERIFY2(form.match(id).hasMatch(), qPrintable(id));
            seen.insert(id);
        }
        QCOMPARE(seen.size(), 200);
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const qint64 now = nowMs();
        // Shows that nowMs() counts milliseconds on the same clock as Qt: not earlier than the
        // reading just before, and less than a second later.
        QVERIFY(now >= before && now - before < 1000);
    }
};

QTEST_GUILESS_MAIN(TestAppDbSchema)
#include "tst_app_db_schema.moc"
