#include "core/db/schema.h"

#include "core/db/db_util.h"

#include <QSqlError>
#include <QSqlQuery>

namespace tovik::schema {
namespace {

void run(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw DbError(QStringLiteral("Schema step failed: %1 (%2)").arg(q.lastError().text(), sql));
}

void step2(QSqlDatabase& db)
{
    run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS sale_voids ("
                           "id TEXT PRIMARY KEY, sale_id TEXT, note TEXT DEFAULT '', "
                           "updated_at INTEGER NOT NULL, synced INTEGER NOT NULL DEFAULT 0)"));
    run(db, QStringLiteral("CREATE INDEX IF NOT EXISTS ix_voids_sale ON sale_voids(sale_id)"));
    run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS settings ("
                           "id TEXT PRIMARY KEY, shop_name TEXT, shop_address TEXT, shop_phone TEXT, "
                           "receipt_footer TEXT, currency TEXT, "
                           "updated_at INTEGER NOT NULL, synced INTEGER NOT NULL DEFAULT 0)"));
}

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

void step3(QSqlDatabase& db)
{
    addColumn(db, QStringLiteral("products"), QStringLiteral("taxable"), QStringLiteral("INTEGER DEFAULT 1"));
    addColumn(db, QStringLiteral("sales"), QStringLiteral("tax"), QStringLiteral("REAL DEFAULT 0"));
    addColumn(db, QStringLiteral("sales"), QStringLiteral("tax_incl"), QStringLiteral("INTEGER DEFAULT 0"));
    addColumn(db, QStringLiteral("sales"), QStringLiteral("cashier"), QStringLiteral("TEXT DEFAULT ''"));
    addColumn(db, QStringLiteral("cash_entries"), QStringLiteral("supplier_id"), QStringLiteral("TEXT"));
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
    addColumn(db, QStringLiteral("products"), QStringLiteral("tax_rate"), QStringLiteral("TEXT"));
    addColumn(db, QStringLiteral("sale_items"), QStringLiteral("tax_rate"), QStringLiteral("TEXT"));
    run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS sale_returns ("
                           "id TEXT PRIMARY KEY, sale_id TEXT, sale_item_id TEXT, product_id TEXT, "
                           "name TEXT, qty REAL, amount REAL, tax REAL DEFAULT 0, disc REAL DEFAULT 0, "
                           "price_total REAL, cost_total REAL DEFAULT 0, credit_adj REAL DEFAULT 0, "
                           "cash REAL DEFAULT 0, note TEXT DEFAULT '', "
                           "updated_at INTEGER NOT NULL, synced INTEGER NOT NULL DEFAULT 0)"));
    run(db, QStringLiteral("CREATE INDEX IF NOT EXISTS ix_returns_sale ON sale_returns(sale_id)"));
}

} // namespace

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
    run(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, typeAndDefault));
}

void ensureQueryIndexes(QSqlDatabase& db)
{
    // What is still to be sent: a few rows in a partial index, so the count after every sale
    // and each push batch never walk the rows already sent.
    for (const char* table : {"products", "customers", "sales", "sale_items", "sale_returns", "cash_entries",
                              "stock_moves", "sale_voids", "suppliers", "purchases", "staff", "settings"})
        run(db, QStringLiteral("CREATE INDEX IF NOT EXISTS ix_%1_unsent ON %1(synced) WHERE synced = 0")
                    .arg(QString::fromLatin1(table)));
    // Barcode lookups compare the code without blanks and leading zeros, ignoring case.
    run(db, QStringLiteral("CREATE INDEX IF NOT EXISTS ix_products_barcode_key ON products("
                           "LTRIM(TRIM(barcode), '0') COLLATE NOCASE)"));
    // The product list walks names in order, filters on the index alone and stops at its limit.
    run(db, QStringLiteral("CREATE INDEX IF NOT EXISTS ix_products_name ON products("
                           "name COLLATE NOCASE, barcode, category, deleted)"));
    // Stock is a sum of moves per product; with the quantity in the index it is read from it.
    run(db, QStringLiteral("CREATE INDEX IF NOT EXISTS ix_moves_product_qty ON stock_moves(product_id, qty)"));
    // Balances and ledgers: a customer's sales with something owed, a party's payments; the
    // summed columns are in the index so no table row is read.
    run(db, QStringLiteral("CREATE INDEX IF NOT EXISTS ix_sales_credit ON sales(customer_id, total, paid, id) "
                           "WHERE total != paid"));
    run(db,
        QStringLiteral("CREATE INDEX IF NOT EXISTS ix_cash_customer ON cash_entries(customer_id, category, amount)"));
    run(db,
        QStringLiteral("CREATE INDEX IF NOT EXISTS ix_cash_supplier ON cash_entries(supplier_id, category, amount)"));
    // Report lines by their own time (a line carries its sale's time), every summed column in
    // the index so no table row is read.
    run(db, QStringLiteral("CREATE INDEX IF NOT EXISTS ix_items_time ON sale_items("
                           "updated_at, product_id, name, qty, price, cost, sale_id)"));
    // The credit sales by id, to find whose credit sales were voided or returned without
    // reading the sales table.
    // Returns fall into a period by their own time.
    run(db, QStringLiteral("CREATE INDEX IF NOT EXISTS ix_returns_time ON sale_returns(updated_at)"));
    // A period's expenses without reading every cash entry of the period.
    run(db, QStringLiteral("CREATE INDEX IF NOT EXISTS ix_cash_category ON cash_entries("
                           "category, type, updated_at, amount)"));
    run(db,
        QStringLiteral("CREATE INDEX IF NOT EXISTS ix_sales_credit_id ON sales(id, customer_id) WHERE total != paid"));
    // A sale found by the invoice number on its receipt.
    run(db, QStringLiteral("CREATE INDEX IF NOT EXISTS ix_sales_invoice ON sales(invoice_no)"));
}

void ensureSyncState(QSqlDatabase& db)
{
    run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS sync_state (name TEXT PRIMARY KEY, value TEXT NOT NULL)"));
}

void create(QSqlDatabase& db)
{
    step2(db);
    step1Tables(db);
    step3(db);
    step4(db);
}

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
