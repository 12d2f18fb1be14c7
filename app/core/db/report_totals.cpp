#include "core/db/report_totals.h"

#include "core/db/db_util.h"
#include "core/db/derived_build.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <functional>
#include <limits>

namespace tovik::totals {
namespace {

} // namespace

// The local month of a row's time; the year label is cut from it.
QString monthOf(const QString& row)
{
    return QStringLiteral("strftime('%Y-%m', %1.updated_at / 1000, 'unixepoch', 'localtime')").arg(row);
}

QString dayOf(const QString& row)
{
    return QStringLiteral("strftime('%Y-%m-%d', %1.updated_at / 1000, 'unixepoch', 'localtime')").arg(row);
}

QString cashNet(const QString& row)
{
    return QStringLiteral("CASE WHEN %1.type = 'in' THEN COALESCE(%1.amount, 0) ELSE -COALESCE(%1.amount, 0) END")
        .arg(row);
}

QString itemKey(const QString& row)
{
    return QStringLiteral("COALESCE(%1.product_id, '') AS product_id, COALESCE(%1.name, '') AS name").arg(row);
}

QString cashierOf(const QString& row)
{
    return QStringLiteral("CASE WHEN COALESCE(%1.cashier, '') = '' THEN 'Owner' ELSE %1.cashier END").arg(row);
}

// What one sale adds to its periods (sign "-" takes it off again), in the column order of
// totals_sales after period and cashier.
QString saleValues(const QString& r, const char* sign)
{
    return QStringLiteral("%2 1 AS n, %2 COALESCE(%1.total, 0) AS total, %2 COALESCE(%1.discount, 0) AS discount, "
                          "%2 COALESCE(%1.total - %1.paid, 0) AS owed, %2 COALESCE(%1.tax, 0) AS tax, "
                          "%2 CASE WHEN %1.tax_incl = 1 THEN COALESCE(%1.tax, 0) ELSE 0 END AS tax_in_price")
        .arg(r, QLatin1String(sign));
}

QString itemValues(const QString& r, const char* sign)
{
    return QStringLiteral("%2 1 AS n, %2 COALESCE(%1.qty, 0) AS qty, %2 COALESCE(%1.qty * %1.price, 0) AS revenue, "
                          "%2 COALESCE(%1.qty * (%1.price - %1.cost), 0) AS profit")
        .arg(r, QLatin1String(sign));
}

namespace {

const char* const kSalesUpsert =
    " ON CONFLICT(period, cashier) DO UPDATE SET n = n + excluded.n, total = total + excluded.total, "
    "discount = discount + excluded.discount, owed = owed + excluded.owed, tax = tax + excluded.tax, "
    "tax_in_price = tax_in_price + excluded.tax_in_price;";
const char* const kItemsUpsert =
    " ON CONFLICT(period, product_id, name) DO UPDATE SET n = n + excluded.n, qty = qty + excluded.qty, "
    "revenue = revenue + excluded.revenue, profit = profit + excluded.profit;";
const char* const kPeriodsUpsert =
    " ON CONFLICT(period) DO UPDATE SET min_t = MIN(min_t, excluded.min_t), max_t = MAX(max_t, excluded.max_t);";

// The two tables of totals and how a row of sales or sale_items (alias `r`) is keyed into them.
struct Kind {
    const char* insert;
    const char* upsert;
    QString (*key)(const QString&);
    QString (*values)(const QString&, const char*);
    const char* saleIdColumn; // the column naming the row's sale, for the void check
    // Sales are also kept per local day ("D2026-12-19"): a day holds a few rows per cashier
    // instead of hundreds of sales. Lines are not: a day's products are about as many as its
    // lines, so day rows would double the file and save nothing.
    bool days;
    const char* table;
};

const Kind kSales{"INSERT INTO totals_sales (period, cashier, n, total, discount, owed, tax, tax_in_price) ",
                  kSalesUpsert,
                  cashierOf,
                  saleValues,
                  "id",
                  true,
                  "sales"};
const Kind kItems{"INSERT INTO totals_items (period, product_id, name, n, qty, revenue, profit) ",
                  kItemsUpsert,
                  itemKey,
                  itemValues,
                  "sale_id",
                  false,
                  "sale_items"};

// Adds (sign "") or takes off (sign "-") the rows of alias `r` that `from` selects (a FROM and
// WHERE clause, or only a WHERE clause when `r` is NEW or OLD), into their year and month.
QString statement(const Kind& k, const QString& r, const char* sign, const QString& from)
{
    const QString m = monthOf(r), key = k.key(r), v = k.values(r, sign);
    QString select = QStringLiteral("SELECT 'Y' || substr(%1, 1, 4), %2, %3%4 UNION ALL SELECT 'M' || %1, %2, %3%4")
                         .arg(m, key, v, from);
    // Day rows have a build of their own ("days", for totals made before they existed); `from`
    // always ends in a condition.
    if (k.days)
        select += QStringLiteral(" UNION ALL SELECT 'D' || %1, %2, %3%4 AND %5")
                      .arg(dayOf(r), key, v, from, derived::counted("days", "sales", r));
    return QLatin1String(k.insert) + select + QLatin1String(k.upsert);
}

QString notVoided(const Kind& k, const QString& r)
{
    return QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM sale_voids v WHERE v.sale_id = %1.%2)")
        .arg(r, QLatin1String(k.saleIdColumn));
}

// A trigger's row counts once the build of the totals has passed it.
QString countedRow(const Kind& k, const QString& r)
{
    return notVoided(k, r) + QStringLiteral(" AND ") + derived::counted("report", k.table, r);
}

QString boundsStatement(const Kind& k, const QString& r)
{
    QString select = QStringLiteral("SELECT 'Y' || substr(%1, 1, 4), %2.updated_at, %2.updated_at WHERE true "
                                    "UNION ALL SELECT 'M' || %1, %2.updated_at, %2.updated_at WHERE true")
                         .arg(monthOf(r), r);
    if (k.days)
        select +=
            QStringLiteral(" UNION ALL SELECT 'D' || %1, %2.updated_at, %2.updated_at WHERE true").arg(dayOf(r), r);
    return QStringLiteral("INSERT INTO totals_periods (period, min_t, max_t) ") + select
           + QLatin1String(kPeriodsUpsert);
}

// Triggers on every insert, delete and counted change of a row, so the totals follow whatever
// writes the table: a sale, a pulled row, a replaced one. Rows of a voided sale are not counted.
QStringList rowTriggers(const char* table, const Kind& k, const char* counted)
{
    const QString t = QLatin1String(table), n = QStringLiteral("NEW"), o = QStringLiteral("OLD");
    QStringList out;
    out << QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_totals_%1_ins AFTER INSERT ON %1 BEGIN %2 %3 END")
               .arg(t, statement(k, n, "", countedRow(k, n)), boundsStatement(k, n));
    out << QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_totals_%1_del AFTER DELETE ON %1 BEGIN %2 END")
               .arg(t, statement(k, o, "-", countedRow(k, o)));
    QStringList changed;
    const QStringList columns = QString::fromLatin1(counted).split(QLatin1Char(','));
    for (const QString& c : columns)
        changed << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(c);
    out << QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_totals_%1_upd AFTER UPDATE OF %2 ON %1 WHEN %3 "
                          "BEGIN %4 %5 %6 END")
               .arg(t, columns.join(QLatin1Char(',')), changed.join(QStringLiteral(" OR ")),
                    statement(k, o, "-", countedRow(k, o)), statement(k, n, "", countedRow(k, n)),
                    boundsStatement(k, n));
    return out;
}

// The first void of a sale takes the sale and its lines off; removing its last void puts them
// back. A void that arrives before its sale finds nothing to take off, and the sale, when it
// comes, is not counted.
QString voidStatements(const QString& saleId, const char* sign, const QString& otherVoids)
{
    const QString s = QStringLiteral("s"), i = QStringLiteral("i");
    const QString alone =
        QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM sale_voids v WHERE v.sale_id = %1%2)").arg(saleId, otherVoids);
    return statement(kSales, s, sign,
                     QStringLiteral(" FROM sales s WHERE s.id = %1%2 AND %3")
                         .arg(saleId, alone, derived::counted("report", "sales", s)))
           + QLatin1Char(' ')
           + statement(kItems, i, sign,
                       QStringLiteral(" FROM sale_items i WHERE i.sale_id = %1%2 AND %3")
                           .arg(saleId, alone, derived::counted("report", "sale_items", i)));
}

QStringList voidTriggers()
{
    const QString notSelf = QStringLiteral(" AND v.id IS NOT NEW.id");
    QStringList out;
    out << QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_totals_sale_voids_ins AFTER INSERT ON sale_voids "
                          "BEGIN %1 END")
               .arg(voidStatements(QStringLiteral("NEW.sale_id"), "-", notSelf));
    out << QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_totals_sale_voids_del AFTER DELETE ON sale_voids "
                          "BEGIN %1 END")
               .arg(voidStatements(QStringLiteral("OLD.sale_id"), "", QString()));
    out << QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS trg_totals_sale_voids_upd AFTER UPDATE OF sale_id ON sale_voids "
               "WHEN OLD.sale_id IS NOT NEW.sale_id BEGIN %1 %2 END")
               .arg(voidStatements(QStringLiteral("OLD.sale_id"), "", QString()),
                    voidStatements(QStringLiteral("NEW.sale_id"), "-", notSelf));
    return out;
}

// Schema objects of a type whose names match a LIKE pattern.
qsizetype countOf(QSqlDatabase& db, const char* type, const QString& nameLike)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = ? AND name LIKE ?"));
    q.addBindValue(QString::fromLatin1(type));
    q.addBindValue(nameLike);
    if (!q.exec() || !q.next())
        throw DbError(q.lastError().text());
    return q.value(0).toLongLong();
}

} // namespace

// The build's fills: what the rows of a source meeting `where` add, the same figures the
// triggers add row by row. The local day is worked out once per row.
QStringList fillSales(const QString& where)
{
    const QString s = QStringLiteral("s");
    const QString rows = QStringLiteral("ch AS MATERIALIZED (SELECT %1 AS d, %2 AS c, %3 FROM sales s%4 AND (%5))")
                             .arg(dayOf(s), cashierOf(s), saleValues(s, ""), notVoided(kSales, s), where);
    const QString bounds = QStringLiteral("b AS MATERIALIZED (SELECT %1 AS d, s.updated_at AS t FROM sales s WHERE %2)")
                               .arg(dayOf(s), where);
    return {QStringLiteral("WITH %1 INSERT INTO totals_sales (period, cashier, n, total, discount, owed, tax, "
                           "tax_in_price) SELECT p, c, SUM(n), SUM(total), SUM(discount), SUM(owed), SUM(tax), "
                           "SUM(tax_in_price) FROM (SELECT 'D' || d AS p, * FROM ch UNION ALL SELECT 'M' || "
                           "substr(d, 1, 7), * FROM ch UNION ALL SELECT 'Y' || substr(d, 1, 4), * FROM ch) "
                           "GROUP BY p, c")
                    .arg(rows)
                + QLatin1String(kSalesUpsert),
            QStringLiteral("WITH %1 INSERT INTO totals_periods (period, min_t, max_t) SELECT p, MIN(t), MAX(t) FROM "
                           "(SELECT 'D' || d AS p, t FROM b UNION ALL SELECT 'M' || substr(d, 1, 7), t FROM b "
                           "UNION ALL SELECT 'Y' || substr(d, 1, 4), t FROM b) GROUP BY p")
                    .arg(bounds)
                + QLatin1String(kPeriodsUpsert)};
}

// The day rows alone, for totals whose months and years are there already.
QStringList fillSaleDays(const QString& where)
{
    const QString s = QStringLiteral("s");
    return {QStringLiteral("INSERT INTO totals_sales (period, cashier, n, total, discount, owed, tax, tax_in_price) "
                           "SELECT 'D' || d, c, SUM(n), SUM(total), SUM(discount), SUM(owed), SUM(tax), "
                           "SUM(tax_in_price) FROM (SELECT %1 AS d, %2 AS c, %3 FROM sales s%4 AND (%5)) GROUP BY d, c")
                    .arg(dayOf(s), cashierOf(s), saleValues(s, ""), notVoided(kSales, s), where)
                + QLatin1String(kSalesUpsert),
            QStringLiteral("INSERT INTO totals_periods (period, min_t, max_t) SELECT 'D' || d, MIN(t), MAX(t) FROM "
                           "(SELECT %1 AS d, s.updated_at AS t FROM sales s WHERE %2) GROUP BY d")
                    .arg(dayOf(s), where)
                + QLatin1String(kPeriodsUpsert)};
}

QStringList fillItems(const QString& where)
{
    const QString i = QStringLiteral("i");
    const QString rows = QStringLiteral("ch AS MATERIALIZED (SELECT %1 AS m, %2, %3 FROM sale_items i%4 AND (%5))")
                             .arg(monthOf(i), itemKey(i), itemValues(i, ""), notVoided(kItems, i), where);
    const QString bounds =
        QStringLiteral("b AS MATERIALIZED (SELECT %1 AS m, i.updated_at AS t FROM sale_items i WHERE %2)")
            .arg(monthOf(i), where);
    return {QStringLiteral("WITH %1 INSERT INTO totals_items (period, product_id, name, n, qty, revenue, profit) "
                           "SELECT p, product_id, name, SUM(n), SUM(qty), SUM(revenue), SUM(profit) FROM (SELECT "
                           "'M' || m AS p, * FROM ch UNION ALL SELECT 'Y' || substr(m, 1, 4), * FROM ch) "
                           "GROUP BY p, product_id, name")
                    .arg(rows)
                + QLatin1String(kItemsUpsert),
            QStringLiteral("WITH %1 INSERT INTO totals_periods (period, min_t, max_t) SELECT p, MIN(t), MAX(t) FROM "
                           "(SELECT 'M' || m AS p, t FROM b UNION ALL SELECT 'Y' || substr(m, 1, 4), t FROM b) "
                           "GROUP BY p")
                    .arg(bounds)
                + QLatin1String(kPeriodsUpsert)};
}

// A product's copy is not a sum: writing it again changes nothing, so its triggers copy from the
// start and the build only adds the products it passes.
QStringList fillProducts(const QString& where)
{
    return {
        QStringLiteral("INSERT INTO totals_stock (product_id, qty, cost, price, min_stock, live) SELECT p.id, 0, "
                       "p.purchase_price, p.sale_price, p.min_stock, COALESCE(p.deleted, 0) = 0 FROM products p "
                       "WHERE p.id IS NOT NULL AND (%1) ON CONFLICT(product_id) DO UPDATE SET cost = excluded.cost, "
                       "price = excluded.price, min_stock = excluded.min_stock, live = excluded.live")
            .arg(where)};
}

QStringList fillMoves(const QString& where)
{
    return {QStringLiteral("INSERT INTO totals_stock (product_id, qty) SELECT m.product_id, round(SUM(COALESCE(m.qty, "
                           "0)), 6) FROM stock_moves m WHERE m.product_id IS NOT NULL AND (%1) GROUP BY m.product_id "
                           "ON CONFLICT(product_id) DO UPDATE SET qty = round(qty + excluded.qty, 6)")
                .arg(where)};
}

QStringList fillCash(const QString& where)
{
    return {QStringLiteral("INSERT INTO totals_cash (day, net) SELECT c.updated_at / %1, round(SUM(%2), 6) FROM "
                           "cash_entries c WHERE %3 GROUP BY 1 ON CONFLICT(day) DO UPDATE SET net = "
                           "round(net + excluded.net, 6)")
                .arg(kCashDayMs)
                .arg(cashNet(QStringLiteral("c")), where)};
}

bool hasColumn(QSqlDatabase& db, const char* table, const char* column)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table))))
        throw DbError(q.lastError().text());
    while (q.next())
        if (q.value(1).toString() == QLatin1String(column))
            return true;
    return false;
}

// Stock per product, beside a copy of the product's prices, threshold and whether it is
// listed, so the stock value and the low-stock list read one small table; and the cash
// book's net per day (UTC days: whole numbers of the time, so no local-time label can overlap
// another). Kept like the report totals; quantities and amounts to six decimals, so adding
// and taking off leaves no drift.
void ensureStockAndCash(QSqlDatabase& db)
{
    const bool stockTable = countOf(db, "table", QStringLiteral("totals_stock")) > 0;
    if (stockTable && !hasColumn(db, "totals_stock", "live")) {
        // The first form of the table had the quantity alone.
        execOrThrow(db, QStringLiteral("DROP TABLE totals_stock"));
        for (const char* t : {"trg_stock_moves_ins", "trg_stock_moves_del", "trg_stock_moves_upd"})
            execOrThrow(db, QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QLatin1String(t)));
    }
    if (!stockTable || !hasColumn(db, "totals_stock", "live")) {
        execOrThrow(db, QStringLiteral("CREATE TABLE totals_stock (product_id TEXT PRIMARY KEY, qty REAL NOT NULL, "
                                       "cost REAL, price REAL, min_stock REAL, live INTEGER NOT NULL DEFAULT 0) "
                                       "WITHOUT ROWID"));
        derived::schedule(db, "stock");
    }
    if (countOf(db, "table", QStringLiteral("totals_cash")) == 0) {
        execOrThrow(db, QStringLiteral("CREATE TABLE totals_cash (day INTEGER PRIMARY KEY, net REAL NOT NULL)"));
        derived::schedule(db, "cash");
    }
    const QString stockAdd =
        QStringLiteral("INSERT INTO totals_stock (product_id, qty) SELECT %1.product_id, %2 COALESCE(%1.qty, 0) "
                       "WHERE %1.product_id IS NOT NULL AND %3 ON CONFLICT(product_id) DO UPDATE SET qty = round(qty + "
                       "excluded.qty, 6);");
    const QString cashAdd =
        QStringLiteral("INSERT INTO totals_cash (day, net) SELECT %1.updated_at / %2, %3 %4 "
                       "WHERE %5 ON CONFLICT(day) DO UPDATE SET net = round(net + excluded.net, 6);");
    // A product's copy follows every write of it; a replaced product row (its old row goes
    // without a delete trigger) comes back through the insert trigger with its stock kept.
    const QString productCopy = QStringLiteral(
        "INSERT INTO totals_stock (product_id, qty, cost, price, min_stock, live) VALUES (NEW.id, 0, "
        "NEW.purchase_price, NEW.sale_price, NEW.min_stock, COALESCE(NEW.deleted, 0) = 0) ON CONFLICT(product_id) "
        "DO UPDATE SET cost = excluded.cost, price = excluded.price, min_stock = excluded.min_stock, "
        "live = excluded.live;");
    auto cash = [&](const char* row, const char* sign) {
        const QString r = QLatin1String(row);
        return cashAdd.arg(r)
            .arg(kCashDayMs)
            .arg(QLatin1String(sign), cashNet(r), derived::counted("cash", "cash_entries", r));
    };
    auto stock = [&](const char* row, const char* sign) {
        const QString r = QLatin1String(row);
        return stockAdd.arg(r, QLatin1String(sign), derived::counted("stock", "stock_moves", r));
    };
    const QStringList triggers{
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_stock_moves_ins AFTER INSERT ON stock_moves BEGIN %1 END")
            .arg(stock("NEW", "")),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_stock_moves_del AFTER DELETE ON stock_moves BEGIN %1 END")
            .arg(stock("OLD", "-")),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_stock_moves_upd AFTER UPDATE OF product_id, qty ON "
                       "stock_moves WHEN OLD.product_id IS NOT NEW.product_id OR OLD.qty IS NOT NEW.qty "
                       "BEGIN %1 %2 END")
            .arg(stock("OLD", "-"), stock("NEW", "")),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_stock_products_ins AFTER INSERT ON products BEGIN %1 END")
            .arg(productCopy),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_stock_products_upd AFTER UPDATE OF id, purchase_price, "
                       "sale_price, min_stock, deleted ON products BEGIN UPDATE totals_stock SET live = 0 WHERE "
                       "product_id = OLD.id AND OLD.id IS NOT NEW.id; %1 END")
            .arg(productCopy),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_stock_products_del AFTER DELETE ON products BEGIN "
                       "UPDATE totals_stock SET live = 0 WHERE product_id = OLD.id; END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_cash_ins AFTER INSERT ON cash_entries BEGIN %1 END")
            .arg(cash("NEW", "")),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_cash_del AFTER DELETE ON cash_entries BEGIN %1 END")
            .arg(cash("OLD", "-")),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_cash_upd AFTER UPDATE OF updated_at, type, amount ON "
                       "cash_entries WHEN OLD.updated_at IS NOT NEW.updated_at OR OLD.type IS NOT NEW.type OR "
                       "OLD.amount IS NOT NEW.amount BEGIN %1 %2 END")
            .arg(cash("OLD", "-"), cash("NEW", ""))};
    if (countOf(db, "trigger", QStringLiteral("trg_stock_%")) + countOf(db, "trigger", QStringLiteral("trg_cash_%"))
        == triggers.size())
        return;
    for (const QString& sql : triggers)
        execOrThrow(db, sql);
}

// True when the triggers in the file are those of a build without day totals.
bool triggersWithoutDays(QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (!q.exec(
            QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = 'trg_totals_sales_ins'")))
        throw DbError(q.lastError().text());
    return q.next() && !q.value(0).toString().contains(QLatin1String("'D' ||"));
}

void ensure(QSqlDatabase& db)
{
    derived::createState(db);
    bool rebuildTriggers = false;
    if (countOf(db, "table", QStringLiteral("totals_periods")) > 0 && triggersWithoutDays(db)) {
        // Totals of an older build: month and year rows only. The day rows are built after the
        // open; the triggers are made again to keep all three.
        QSqlQuery names(db);
        if (!names.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE "
                                       "'trg_totals_%'")))
            throw DbError(names.lastError().text());
        QStringList old;
        while (names.next())
            old << names.value(0).toString();
        for (const QString& name : old)
            execOrThrow(db, QStringLiteral("DROP TRIGGER %1").arg(name)); // names from the file's own schema
        execOrThrow(db, QStringLiteral("DELETE FROM totals_sales WHERE period LIKE 'D%'"));
        execOrThrow(db, QStringLiteral("DELETE FROM totals_periods WHERE period LIKE 'D%'"));
        derived::schedule(db, "days");
        rebuildTriggers = true;
    }
    if (countOf(db, "table", QStringLiteral("totals_periods")) == 0) {
        execOrThrow(
            db, QStringLiteral("CREATE TABLE totals_sales (period TEXT NOT NULL, cashier TEXT NOT NULL, "
                               "n INTEGER NOT NULL, total REAL NOT NULL, discount REAL NOT NULL, owed REAL NOT NULL, "
                               "tax REAL NOT NULL, tax_in_price REAL NOT NULL, PRIMARY KEY (period, cashier)) "
                               "WITHOUT ROWID"));
        // A line without product or name (possible on a pulled row) counts under ''.
        execOrThrow(db,
                    QStringLiteral("CREATE TABLE totals_items (period TEXT NOT NULL, product_id TEXT NOT NULL, "
                                   "name TEXT NOT NULL, n INTEGER NOT NULL, qty REAL NOT NULL, revenue REAL NOT NULL, "
                                   "profit REAL NOT NULL, PRIMARY KEY (period, product_id, name)) WITHOUT ROWID"));
        execOrThrow(db, QStringLiteral("CREATE TABLE totals_periods (period TEXT PRIMARY KEY, min_t INTEGER NOT NULL, "
                                       "max_t INTEGER NOT NULL) WITHOUT ROWID"));
        // Filled after the open, in steps (derived_build.h).
        derived::schedule(db, "report");
        rebuildTriggers = true;
    }
    const QStringList triggers =
        rowTriggers("sales", kSales, "id,updated_at,cashier,total,paid,discount,tax,tax_incl")
        + rowTriggers("sale_items", kItems, "sale_id,updated_at,product_id,name,qty,price,cost") + voidTriggers();
    // Handing SQLite the trigger texts costs every open their parsing, so only when one is missing.
    ensureStockAndCash(db);
    if (!rebuildTriggers && countOf(db, "trigger", QStringLiteral("trg_totals_%")) == triggers.size())
        return;
    for (const QString& sql : triggers)
        execOrThrow(db, sql);
}

QList<Bucket> buckets(QSqlDatabase& db)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT period, min_t, max_t FROM totals_periods")))
        throw DbError(q.lastError().text());
    QList<Bucket> out;
    while (q.next())
        out.append(Bucket{q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toLongLong()});
    return out;
}

Cover cover(const QList<Bucket>& all, qint64 fromMs, qint64 toMs, const char* kinds)
{
    Cover out;
    if (fromMs > toMs)
        return out;
    // Widest kinds first; a bucket is taken when it lies inside the period, no bucket of its kind
    // overlaps it (then every row within its bounds is one of its own) and it overlaps none
    // taken before.
    QList<const Bucket*> chosen;
    for (const char* kind = kinds; *kind; ++kind) {
        QList<const Bucket*> level;
        for (const Bucket& b : all)
            if (b.period.startsWith(QLatin1Char(*kind)) && b.minMs <= b.maxMs)
                level.append(&b);
        std::sort(level.begin(), level.end(), [](const Bucket* a, const Bucket* b) { return a->minMs < b->minMs; });
        qint64 latestBefore = std::numeric_limits<qint64>::min();
        QList<const Bucket*> taken;
        for (qsizetype k = 0; k < level.size(); ++k) {
            const Bucket& b = *level[k];
            const bool alone = latestBefore < b.minMs && (k + 1 == level.size() || level[k + 1]->minMs > b.maxMs);
            latestBefore = std::max(latestBefore, b.maxMs);
            if (!alone || b.minMs < fromMs || b.maxMs > toMs)
                continue;
            const bool clash = std::any_of(chosen.cbegin(), chosen.cend(),
                                           [&](const Bucket* c) { return c->minMs <= b.maxMs && b.minMs <= c->maxMs; });
            if (!clash)
                taken.append(&b);
        }
        chosen += taken;
    }
    std::sort(chosen.begin(), chosen.end(), [](const Bucket* a, const Bucket* b) { return a->minMs < b->minMs; });
    qint64 next = fromMs; // the first time not yet covered
    for (const Bucket* b : chosen) {
        out.periods.append(b->period);
        if (b->minMs > next)
            out.raw.append(Range{next, b->minMs - 1});
        next = b->maxMs + 1;
    }
    if (chosen.isEmpty() || next <= toMs)
        out.raw.append(Range{next, toMs});
    return out;
}

} // namespace tovik::totals
