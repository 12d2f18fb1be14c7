/*
 * Builds the tables of the shop's SQLite file in numbered steps, brings older files up to the
 * current version and lists the indexes that queries want. A new file goes through create, which
 * runs the steps in an order where tables exist before columns are added to them; an older file
 * goes through upgrade, which runs just the steps it lacks. The statements go through one helper
 * that throws DbError on failure, so a failing step stops the rest. Steps are written to be
 * repeatable: tables and indexes use IF NOT EXISTS, and addColumn looks before it alters. The
 * query indexes stand apart from the steps and can be compared with what the file holds, or made
 * all at once.
 */
#include "core/db/schema.h"

#include "core/db/db_util.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace tovik::schema {
namespace {

// Throwing, rather than returning a flag, keeps a later step from running on a half-built schema.
// SQLite's table and index changes are transactional, so the caller can roll back what earlier
// statements did.
void run(QSqlDatabase& db, const QString& sql)
{
    // Tied to the caller's connection; a query without it would use Qt's default connection and
    // fall outside the caller's transaction.
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw DbError(QStringLiteral("Schema step failed: %1 (%2)").arg(q.lastError().text(), sql));
}

// Run both for new files and for files below version 2. It touches no table of step1Tables, so the
// two can run in either order, but settings must exist before step3 adds columns to it.
void step2(QSqlDatabase& db)
{
    // As in the other tables of these steps, updated_at has no default, so an insert that leaves
    // it out fails, while synced falls back to 0 and the row counts as unsent.
    run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS sale_voids ("
                           "id TEXT PRIMARY KEY, sale_id TEXT, note TEXT DEFAULT '', "
                           "updated_at INTEGER NOT NULL, synced INTEGER NOT NULL DEFAULT 0)"));
    // Not unique: the schema allows several void rows for one sale, so a plain join on sale_id can
    // repeat the sale.
    run(db, QStringLiteral("CREATE INDEX IF NOT EXISTS ix_voids_sale ON sale_voids(sale_id)"));
    run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS settings ("
                           "id TEXT PRIMARY KEY, shop_name TEXT, shop_address TEXT, shop_phone TEXT, "
                           "receipt_footer TEXT, currency TEXT, "
                           "updated_at INTEGER NOT NULL, synced INTEGER NOT NULL DEFAULT 0)"));
}

// The base tables without the columns that step3 and step4 add. upgrade never runs this, so a
// column added to a CREATE TABLE here would reach new files alone; a new column belongs in a later
// step through addColumn.
void step1Tables(QSqlDatabase& db)
{
    run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS products ("
                           "id TEXT PRIMARY KEY, name TEXT NOT NULL, description TEXT DEFAULT '', "
                           "barcode TEXT DEFAULT '', category TEXT DEFAULT '', unit TEXT DEFAULT 'pcs', "
                           "purchase_price REAL DEFAULT 0, sale_price REAL DEFAULT 0, min_stock REAL DEFAULT 0, "
                           "active INTEGER DEFAULT 1, deleted INTEGER DEFAULT 0, "
                           "updated_at INTEGER NOT NULL, synced INTEGER NOT NULL DEFAULT 0)"));
    run(db, QStringLiteral("CREATE INDEX IF NOT EXISTS ix_products_barcode ON products(barcode)"));
    run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS customers ("
                           "id TEXT PRIMARY KEY, name TEXT NOT NULL, phone TEXT DEFAULT '', "
                           "address TEXT DEFAULT '', deleted INTEGER DEFAULT 0, "
                           "updated_at INTEGER NOT NULL, synced INTEGER NOT NULL DEFAULT 0)"));
    run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS sales ("
                           "id TEXT PRIMARY KEY, invoice_no TEXT, customer_id TEXT, subtotal REAL, "
                           "discount REAL, total REAL, paid REAL, payment_method TEXT, device_id TEXT, "
                           "updated_at INTEGER NOT NULL, synced INTEGER NOT NULL DEFAULT 0)"));
    run(db, QStringLiteral("CREATE INDEX IF NOT EXISTS ix_sales_time ON sales(updated_at)"));
    // A line has its own name, price and cost beside product_id, so it can be read and summed
    // without the product's row.
    run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS sale_items ("
                           "id TEXT PRIMARY KEY, sale_id TEXT, product_id TEXT, name TEXT, qty REAL, "
                           "price REAL, cost REAL, "
                           "updated_at INTEGER NOT NULL, synced INTEGER NOT NULL DEFAULT 0)"));
    run(db, QStringLiteral("CREATE INDEX IF NOT EXISTS ix_items_sale ON sale_items(sale_id)"));
    run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS cash_entries ("
                           "id TEXT PRIMARY KEY, type TEXT, category TEXT, amount REAL, note TEXT DEFAULT '', "
                           "customer_id TEXT, ref_id TEXT, "
                           "updated_at INTEGER NOT NULL, synced INTEGER NOT NULL DEFAULT 0)"));
    run(db, QStringLiteral("CREATE INDEX IF NOT EXISTS ix_cash_time ON cash_entries(updated_at)"));
    run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS stock_moves ("
                           "id TEXT PRIMARY KEY, product_id TEXT, qty REAL, reason TEXT, ref_id TEXT, "
                           "updated_at INTEGER NOT NULL, synced INTEGER NOT NULL DEFAULT 0)"));
    run(db, QStringLiteral("CREATE INDEX IF NOT EXISTS ix_moves_product ON stock_moves(product_id)"));
}

// Needs products, sales and cash_entries from step1Tables and settings from step2; addColumn
// throws if one of them is missing.
void step3(QSqlDatabase& db)
{
    // Rows already in the file read the default of an added column, so existing products come out
    // as taxable = 1 and existing sales with tax 0.
    addColumn(db, QStringLiteral("products"), QStringLiteral("taxable"), QStringLiteral("INTEGER DEFAULT 1"));
    addColumn(db, QStringLiteral("sales"), QStringLiteral("tax"), QStringLiteral("REAL DEFAULT 0"));
    addColumn(db, QStringLiteral("sales"), QStringLiteral("tax_incl"), QStringLiteral("INTEGER DEFAULT 0"));
    addColumn(db, QStringLiteral("sales"), QStringLiteral("cashier"), QStringLiteral("TEXT DEFAULT ''"));
    addColumn(db, QStringLiteral("cash_entries"), QStringLiteral("supplier_id"), QStringLiteral("TEXT"));
    // No default here: an existing settings row reads NULL in these columns until something is
    // written.
    for (const char* col : {"tax_name", "tax_rate", "tax_inclusive", "owner_pin_hash"})
        addColumn(db, QStringLiteral("settings"), QString::fromLatin1(col), QStringLiteral("TEXT"));
    run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS suppliers ("
                           "id TEXT PRIMARY KEY, name TEXT NOT NULL, phone TEXT DEFAULT '', "
                           "address TEXT DEFAULT '', deleted INTEGER DEFAULT 0, "
                           "updated_at INTEGER NOT NULL, synced INTEGER NOT NULL DEFAULT 0)"));
    run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS purchases ("
                           "id TEXT PRIMARY KEY, supplier_id TEXT, product_id TEXT, qty REAL, cost REAL, "
                           "total REAL, paid REAL, note TEXT DEFAULT '', "
                           "updated_at INTEGER NOT NULL, synced INTEGER NOT NULL DEFAULT 0)"));
    run(db, QStringLiteral("CREATE INDEX IF NOT EXISTS ix_purchases_supplier ON purchases(supplier_id)"));
    run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS staff ("
                           "id TEXT PRIMARY KEY, name TEXT NOT NULL, pin_hash TEXT DEFAULT '', "
                           "role TEXT DEFAULT '', perms TEXT DEFAULT '', active INTEGER DEFAULT 1, "
                           "deleted INTEGER DEFAULT 0, "
                           "updated_at INTEGER NOT NULL, synced INTEGER NOT NULL DEFAULT 0)"));
}

void step4(QSqlDatabase& db)
{
    // NULL on existing rows, which keeps "no rate stored" apart from a stored rate of zero.
    addColumn(db, QStringLiteral("products"), QStringLiteral("tax_rate"), QStringLiteral("TEXT"));
    addColumn(db, QStringLiteral("sale_items"), QStringLiteral("tax_rate"), QStringLiteral("TEXT"));
    // One row per returned line rather than per sale, so a sale can have several rows here and
    // sums must group by sale_id.
    run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS sale_returns ("
                           "id TEXT PRIMARY KEY, sale_id TEXT, sale_item_id TEXT, product_id TEXT, "
                           "name TEXT, qty REAL, amount REAL, tax REAL DEFAULT 0, disc REAL DEFAULT 0, "
                           "price_total REAL, cost_total REAL DEFAULT 0, credit_adj REAL DEFAULT 0, "
                           "cash REAL DEFAULT 0, note TEXT DEFAULT '', "
                           "updated_at INTEGER NOT NULL, synced INTEGER NOT NULL DEFAULT 0)"));
    run(db, QStringLiteral("CREATE INDEX IF NOT EXISTS ix_returns_sale ON sale_returns(sale_id)"));
}

} // namespace

// Reads the table's columns first because SQLite has no IF NOT EXISTS for ADD COLUMN and fails on
// a duplicate. Only the name is compared: a column already there keeps its type and default, even
// if they differ from those passed in.
void addColumn(QSqlDatabase& db, const QString& table, const QString& column, const QString& typeAndDefault)
{
    // Names here are the schema's own constants, never outside input.
    QSqlQuery info(db);
    if (!info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        throw DbError(QStringLiteral("Cannot read columns of %1: %2").arg(table, info.lastError().text()));
    bool tableSeen = false;
    while (info.next()) {
        tableSeen = true;
        if (info.value(QStringLiteral("name")).toString() == column)
            return;
    }
    if (!tableSeen)
        throw DbError(QStringLiteral("Table %1 is missing").arg(table));
    // Identifiers cannot be bound as SQL parameters, so they are put into the text. SQLite refuses
    // to add a NOT NULL column without a non-null default, which limits what typeAndDefault may
    // hold.
    run(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, typeAndDefault));
}

// Built once on the first call and then shared by reference; missingQueryIndexes and
// ensureQueryIndexes both walk this list, so a new index needs adding here alone.
const QList<QueryIndex>& queryIndexes()
{
    static const QList<QueryIndex> list = [] {
        QList<QueryIndex> out;
        auto add = [&](const char* table, const QString& name, const QString& columns) {
            out.append(QueryIndex{QLatin1String(table), name,
                                  QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2").arg(name, columns)});
        };
        // What is still to be sent: a few rows in a partial index, so the count after every sale
        // and each push batch never walk the rows already sent.
        for (const char* table : {"products", "customers", "sales", "sale_items", "sale_returns", "cash_entries",
                                  "stock_moves", "sale_voids", "suppliers", "purchases", "staff", "settings"}) {
            const QString t = QString::fromLatin1(table);
            // For products this gives "CREATE INDEX IF NOT EXISTS ix_products_unsent ON
            // products(synced) WHERE synced = 0". SQLite uses a partial index only when the
            // query's own condition implies the index's, so queries must ask for synced = 0.
            add(table, QStringLiteral("ix_%1_unsent").arg(t), QStringLiteral("%1(synced) WHERE synced = 0").arg(t));
        }
        // Barcode lookups compare the code without blanks and leading zeros, ignoring case.
        add("products", QStringLiteral("ix_products_barcode_key"),
            QStringLiteral("products(LTRIM(TRIM(barcode), '0') COLLATE NOCASE)"));
        // The product list walks names in order, filters on the index alone and stops at its limit.
        add("products", QStringLiteral("ix_products_name"),
            QStringLiteral("products(name COLLATE NOCASE, barcode, category, deleted)"));
        // Stock is a sum of moves per product; with the quantity in the index it is read from it.
        add("stock_moves", QStringLiteral("ix_moves_product_qty"), QStringLiteral("stock_moves(product_id, qty)"));
        // Balances and ledgers: a customer's sales with something owed, a party's payments; the
        // summed columns are in the index so no table row is read.
        add("sales", QStringLiteral("ix_sales_credit"),
            QStringLiteral("sales(customer_id, total, paid, id) WHERE total != paid"));
        add("cash_entries", QStringLiteral("ix_cash_customer"),
            QStringLiteral("cash_entries(customer_id, category, amount)"));
        // supplier_id comes from step3, so this index cannot be made on a file that has not had
        // that step.
        add("cash_entries", QStringLiteral("ix_cash_supplier"),
            QStringLiteral("cash_entries(supplier_id, category, amount)"));
        // Report lines by their own time (a line carries its sale's time), every summed column in
        // the index so no table row is read.
        add("sale_items", QStringLiteral("ix_items_time"),
            QStringLiteral("sale_items(updated_at, product_id, name, qty, price, cost, sale_id)"));
        // Returns fall into a period by their own time.
        add("sale_returns", QStringLiteral("ix_returns_time"), QStringLiteral("sale_returns(updated_at)"));
        // A period's returns summed from the index alone, and the few that took back credit.
        add("sale_returns", QStringLiteral("ix_returns_report"),
            QStringLiteral("sale_returns(updated_at, sale_id, product_id, qty, price_total, cost_total, amount, tax, "
                           "disc)"));
        // Rows whose credit_adj is 0 or NULL stay out, since a comparison with NULL is not true.
        add("sale_returns", QStringLiteral("ix_returns_credit"),
            QStringLiteral("sale_returns(sale_id, credit_adj) WHERE credit_adj != 0"));
        // A period's expenses without reading every cash entry of the period.
        add("cash_entries", QStringLiteral("ix_cash_category"),
            QStringLiteral("cash_entries(category, type, updated_at, amount)"));
        // The credit sales by id, to find whose credit sales were voided or returned without
        // reading the sales table.
        add("sales", QStringLiteral("ix_sales_credit_id"),
            QStringLiteral("sales(id, customer_id) WHERE total != paid"));
        // A sale found by the invoice number on its receipt.
        add("sales", QStringLiteral("ix_sales_invoice"), QStringLiteral("sales(invoice_no)"));
        return out;
    }();
    return list;
}

// Matches by name alone, as IF NOT EXISTS does, so an index whose definition changes must also get
// a new name or files holding the old one will keep it. The result keeps the list's order.
QList<QueryIndex> missingQueryIndexes(QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'")))
        throw DbError(QStringLiteral("Cannot list the indexes: %1").arg(q.lastError().text()));
    QSet<QString> present;
    while (q.next())
        present.insert(q.value(0).toString());
    QList<QueryIndex> out;
    for (const QueryIndex& ix : queryIndexes())
        if (!present.contains(ix.name))
            out.append(ix);
    return out;
}

// Call it after the steps: the list names tables and columns up to step4, and one that is missing
// makes the statement fail. Indexes already present are left alone.
void ensureQueryIndexes(QSqlDatabase& db)
{
    for (const QueryIndex& ix : queryIndexes())
        run(db, ix.sql);
}

// Outside the numbered steps and harmless to repeat, as an existing table keeps its rows. A value
// cannot be NULL, so an unset entry is an absent row.
void ensureSyncState(QSqlDatabase& db)
{
    run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS sync_state (name TEXT PRIMARY KEY, value TEXT NOT NULL)"));
}

// step3 must follow the first two calls, whose tables it alters. A new step has to be added both
// here and in upgrade, and kVersion raised with it.
void create(QSqlDatabase& db)
{
    step2(db);
    step1Tables(db);
    step3(db);
    step4(db);
}

// Plain ifs, not else-ifs, so the steps add up: from version 1 steps 2, 3 and 4 run, from 3 only
// step4, from 4 nothing. The base tables must already be there, and storing the new version number
// is left to the caller.
void upgrade(QSqlDatabase& db, int fromVersion)
{
    if (fromVersion < 2)
        step2(db);
    if (fromVersion < 3)
        step3(db);
    if (fromVersion < 4)
        step4(db);
}

} // namespace tovik::schema
