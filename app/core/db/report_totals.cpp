#include "core/db/report_totals.h"

#include "core/db/db_util.h"
#include "core/db/derived_build.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <functional>
#include <limits>

namespace tovik::totals {
namespace {

// A local quarter's label after its letter ("2026-4") from a month text ("2026-12"): three
// months at a time, so the last 90 days are mostly one bucket and not three.
QString quarterOfMonth(const QString& month)
{
    return QStringLiteral("substr(%1, 1, 5) || ((CAST(substr(%1, 6, 2) AS INTEGER) + 2) / 3)").arg(month);
}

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

QString lineKeyOf(const QString& row)
{
    return QStringLiteral("(SELECT tk.k FROM totals_keys tk WHERE tk.product_id = COALESCE(%1.product_id, '') AND "
                          "tk.name = COALESCE(%1.name, '')) AS k")
        .arg(row);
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
const char* const kLinesUpsert = " ON CONFLICT(period, k) DO UPDATE SET n = n + excluded.n, qty = qty + excluded.qty, "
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
    const char* table;
};

const Kind kSales{"INSERT INTO totals_sales (period, cashier, n, total, discount, owed, tax, tax_in_price) ",
                  kSalesUpsert,
                  cashierOf,
                  saleValues,
                  "id",
                  "sales"};
const Kind kItems{"INSERT INTO totals_lines (period, k, n, qty, revenue, profit) ",
                  kLinesUpsert,
                  lineKeyOf,
                  itemValues,
                  "sale_id",
                  "sale_items"};

// Makes sure the product and name of the lines `from` selects (alias `r`) have their key.
QString keyInsert(const QString& r, const QString& from)
{
    return QStringLiteral("INSERT OR IGNORE INTO totals_keys (product_id, name) SELECT COALESCE(%1.product_id, ''), "
                          "COALESCE(%1.name, '')%2;")
        .arg(r, from.isEmpty() ? QStringLiteral(" WHERE true") : from);
}

// Adds (sign "") or takes off (sign "-") the rows of alias `r` that `from` selects (a FROM and
// WHERE clause, or only a WHERE clause when `r` is NEW or OLD), into all time and their year,
// quarter, month and day.
QString statement(const Kind& k, const QString& r, const char* sign, const QString& from)
{
    const QString m = monthOf(r), key = k.key(r), v = k.values(r, sign);
    const QString select = QStringLiteral("SELECT 'A', %2, %3%4 UNION ALL SELECT 'Y' || substr(%1, 1, 4), %2, %3%4 "
                                          "UNION ALL SELECT 'Q' || %6, %2, %3%4 UNION ALL SELECT 'M' || %1, %2, %3%4 "
                                          "UNION ALL SELECT 'D' || %5, %2, %3%4")
                               .arg(m, key, v, from, dayOf(r), quarterOfMonth(m));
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

QString boundsStatement(const QString& r)
{
    const QString select =
        QStringLiteral("SELECT 'A', %2.updated_at, %2.updated_at WHERE true "
                       "UNION ALL SELECT 'Y' || substr(%1, 1, 4), %2.updated_at, %2.updated_at "
                       "WHERE true UNION ALL SELECT 'Q' || %4, %2.updated_at, %2.updated_at WHERE true "
                       "UNION ALL SELECT 'M' || %1, %2.updated_at, %2.updated_at WHERE true "
                       "UNION ALL SELECT 'D' || %3, %2.updated_at, %2.updated_at WHERE true")
            .arg(monthOf(r), r, dayOf(r), quarterOfMonth(monthOf(r)));
    return QStringLiteral("INSERT INTO totals_periods (period, min_t, max_t) ") + select
           + QLatin1String(kPeriodsUpsert);
}

// Triggers on every insert, delete and counted change of a row, so the totals follow whatever
// writes the table: a sale, a pulled row, a replaced one. Rows of a voided sale are not counted.
QStringList rowTriggers(const char* table, const Kind& k, const char* counted)
{
    const QString t = QLatin1String(table), n = QStringLiteral("NEW"), o = QStringLiteral("OLD");
    const bool lines = &k == &kItems;
    // A line's key is made sure of before it is used, for the old row too.
    const QString newKey = lines ? keyInsert(n, QString()) : QString(),
                  oldKey = lines ? keyInsert(o, QString()) : QString();
    QStringList out;
    out << QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_totals_%1_ins AFTER INSERT ON %1 BEGIN %4 %2 %3 END")
               .arg(t, statement(k, n, "", countedRow(k, n)), boundsStatement(n), newKey);
    out << QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_totals_%1_del AFTER DELETE ON %1 BEGIN %3 %2 END")
               .arg(t, statement(k, o, "-", countedRow(k, o)), oldKey);
    QStringList changed;
    const QStringList columns = QString::fromLatin1(counted).split(QLatin1Char(','));
    for (const QString& c : columns)
        changed << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(c);
    out << QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_totals_%1_upd AFTER UPDATE OF %2 ON %1 WHEN %3 "
                          "BEGIN %7 %4 %5 %6 END")
               .arg(t, columns.join(QLatin1Char(',')), changed.join(QStringLiteral(" OR ")),
                    statement(k, o, "-", countedRow(k, o)), statement(k, n, "", countedRow(k, n)), boundsStatement(n),
                    oldKey + newKey);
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
    const QString lines = QStringLiteral(" FROM sale_items i WHERE i.sale_id = %1%2 AND %3")
                              .arg(saleId, alone, derived::counted("report", "sale_items", i));
    return statement(kSales, s, sign,
                     QStringLiteral(" FROM sales s WHERE s.id = %1%2 AND %3")
                         .arg(saleId, alone, derived::counted("report", "sales", s)))
           + QLatin1Char(' ') + keyInsert(i, lines) + QLatin1Char(' ') + statement(kItems, i, sign, lines);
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

// The five kinds of bucket a row counts in, from its local day `d` in the rows of `from`.
QString bucketsOf(const QString& from)
{
    return QStringLiteral("SELECT 'A' AS p, * FROM %1 UNION ALL SELECT 'Y' || substr(d, 1, 4), * FROM %1 UNION ALL "
                          "SELECT 'Q' || %2, * FROM %1 UNION ALL "
                          "SELECT 'M' || substr(d, 1, 7), * FROM %1 UNION ALL SELECT 'D' || d, * FROM %1")
        .arg(from, quarterOfMonth(QStringLiteral("d")));
}

// The bounds of the buckets of the rows of `table` (alias `r`) meeting `where`.
QString boundsFill(const char* table, const QString& r, const QString& where)
{
    return QStringLiteral("WITH b AS MATERIALIZED (SELECT %1 AS d, %2.updated_at AS t FROM %3 %2 WHERE %4) "
                          "INSERT INTO totals_periods (period, min_t, max_t) SELECT p, MIN(t), MAX(t) FROM (%5) "
                          "GROUP BY p")
               .arg(dayOf(r), r, QLatin1String(table), where, bucketsOf(QStringLiteral("b")))
           + QLatin1String(kPeriodsUpsert);
}

} // namespace

// The build's fills: what the rows of a source meeting `where` add, the same figures the
// triggers add row by row. The local day is worked out once per row.
QStringList fillSales(const QString& where)
{
    const QString s = QStringLiteral("s");
    return {QStringLiteral("WITH ch AS MATERIALIZED (SELECT %1 AS d, %2 AS c, %3 FROM sales s%4 AND (%5)) "
                           "INSERT INTO totals_sales (period, cashier, n, total, discount, owed, tax, tax_in_price) "
                           "SELECT p, c, SUM(n), SUM(total), SUM(discount), SUM(owed), SUM(tax), SUM(tax_in_price) "
                           "FROM (%6) GROUP BY p, c")
                    .arg(dayOf(s), cashierOf(s), saleValues(s, ""), notVoided(kSales, s), where,
                         bucketsOf(QStringLiteral("ch")))
                + QLatin1String(kSalesUpsert),
            boundsFill("sales", s, where)};
}

QStringList fillLines(const QString& where)
{
    const QString i = QStringLiteral("i");
    return {keyInsert(i, QStringLiteral(" FROM sale_items i WHERE %1").arg(where)),
            QStringLiteral("WITH ch AS MATERIALIZED (SELECT %1 AS d, %2, %3 FROM sale_items i%4 AND (%5)) "
                           "INSERT INTO totals_lines (period, k, n, qty, revenue, profit) SELECT p, k, SUM(n), "
                           "SUM(qty), SUM(revenue), SUM(profit) FROM (%6) GROUP BY p, k")
                    .arg(dayOf(i), lineKeyOf(i), itemValues(i, ""), notVoided(kItems, i), where,
                         bucketsOf(QStringLiteral("ch")))
                + QLatin1String(kLinesUpsert),
            boundsFill("sale_items", i, where)};
}

// A product's copy is not a sum: writing it again changes nothing, so its triggers copy from the
// start and the build only adds the products it passes.
QStringList fillProducts(const QString& where)
{
    return {
        QStringLiteral("INSERT INTO totals_stock (product_id, qty, cost, price, min_stock, live) SELECT p.id, 0, "
                       "p.purchase_price, p.sale_price, p.min_stock, COALESCE(p.deleted, 0) = 0 FROM products p "
                       "WHERE p.id IS NOT NULL AND (%1) ON CONFLICT(product_id) DO UPDATE SET cost = "
                       "excluded.cost, price = excluded.price, min_stock = excluded.min_stock, live = excluded.live")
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

namespace {
} // namespace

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
                       "sale_price, min_stock, deleted ON products WHEN OLD.id IS NOT NEW.id OR OLD.purchase_price "
                       "IS NOT NEW.purchase_price OR OLD.sale_price IS NOT NEW.sale_price OR OLD.min_stock IS NOT "
                       "NEW.min_stock OR OLD.deleted IS NOT NEW.deleted BEGIN UPDATE totals_stock SET live = 0 WHERE "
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

// What a return's figures need of its sale, for the sales that have returns: whether the sale
// stands (it is there and not voided) and whether its prices held the tax. A period's returns
// look their sales up in this small table rather than among every sale. Kept by triggers on
// the three tables; a row is never removed, only marked.
void ensureReturnedSales(QSqlDatabase& db)
{
    const char* stands = "EXISTS (SELECT 1 FROM sales s WHERE s.id = %1) AND NOT EXISTS (SELECT 1 FROM sale_voids v "
                         "WHERE v.sale_id = %1)";
    auto live = [&](const char* saleId) { return QString::fromLatin1(stands).arg(QLatin1String(saleId)); };
    auto returnsOf = [](const char* saleId) {
        return QStringLiteral("(SELECT COUNT(*) FROM sale_returns rc WHERE rc.sale_id = %1)")
            .arg(QLatin1String(saleId));
    };
    const bool there = countOf(db, "table", QStringLiteral("totals_returned_sales")) > 0;
    if (there && !hasColumn(db, "totals_returned_sales", "returns")) {
        // The first form of the table had no count of returns; it is made again with one.
        execOrThrow(db, QStringLiteral("DROP TABLE totals_returned_sales"));
        for (const char* t : {"trg_returned_returns_ins", "trg_returned_returns_upd", "trg_returned_sales_ins",
                              "trg_returned_sales_upd", "trg_returned_sales_del", "trg_returned_voids_ins",
                              "trg_returned_voids_del", "trg_returned_voids_upd"})
            execOrThrow(db, QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QLatin1String(t)));
    }
    if (!there || !hasColumn(db, "totals_returned_sales", "returns")) {
        // `returns`: how many return rows the sale has; a sale returned once needs no look at its
        // other returns to count that return whole.
        execOrThrow(db, QStringLiteral("CREATE TABLE totals_returned_sales (sale_id TEXT PRIMARY KEY, tax_incl "
                                       "INTEGER, live INTEGER NOT NULL, returns INTEGER NOT NULL) WITHOUT ROWID"));
        execOrThrow(db,
                    QStringLiteral("INSERT INTO totals_returned_sales (sale_id, tax_incl, live, returns) SELECT "
                                   "r.sale_id, (SELECT s.tax_incl FROM sales s WHERE s.id = r.sale_id), %1, r.n "
                                   "FROM (SELECT sale_id, COUNT(*) AS n FROM sale_returns WHERE sale_id IS NOT NULL "
                                   "GROUP BY sale_id) r")
                        .arg(live("r.sale_id")));
    }
    // Makes the row of one sale id true again, if that sale has returns.
    auto refresh = [&](const char* saleId) {
        return QStringLiteral("INSERT INTO totals_returned_sales (sale_id, tax_incl, live, returns) SELECT %1, (SELECT "
                              "s.tax_incl FROM sales s WHERE s.id = %1), %2, %3 WHERE %1 IS NOT NULL AND EXISTS "
                              "(SELECT 1 FROM sale_returns r WHERE r.sale_id = %1) ON CONFLICT(sale_id) DO UPDATE SET "
                              "tax_incl = excluded.tax_incl, live = excluded.live, returns = excluded.returns;")
            .arg(QLatin1String(saleId), live(saleId), returnsOf(saleId));
    };
    const QStringList triggers{
        QStringLiteral(
            "CREATE TRIGGER IF NOT EXISTS trg_returned_returns_ins AFTER INSERT ON sale_returns BEGIN %1 END")
            .arg(refresh("NEW.sale_id")),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_returned_returns_upd AFTER UPDATE OF sale_id ON sale_returns "
                       "WHEN OLD.sale_id IS NOT NEW.sale_id BEGIN %1 %2 END")
            .arg(refresh("OLD.sale_id"), refresh("NEW.sale_id")),
        QStringLiteral(
            "CREATE TRIGGER IF NOT EXISTS trg_returned_returns_del AFTER DELETE ON sale_returns BEGIN %1 END")
            .arg(refresh("OLD.sale_id")),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_returned_sales_ins AFTER INSERT ON sales BEGIN %1 END")
            .arg(refresh("NEW.id")),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_returned_sales_upd AFTER UPDATE OF id, tax_incl ON sales "
                       "WHEN OLD.id IS NOT NEW.id OR OLD.tax_incl IS NOT NEW.tax_incl BEGIN %1 %2 END")
            .arg(refresh("OLD.id"), refresh("NEW.id")),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_returned_sales_del AFTER DELETE ON sales BEGIN %1 END")
            .arg(refresh("OLD.id")),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_returned_voids_ins AFTER INSERT ON sale_voids BEGIN %1 END")
            .arg(refresh("NEW.sale_id")),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_returned_voids_del AFTER DELETE ON sale_voids BEGIN %1 END")
            .arg(refresh("OLD.sale_id")),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_returned_voids_upd AFTER UPDATE OF sale_id ON sale_voids "
                       "WHEN OLD.sale_id IS NOT NEW.sale_id BEGIN %1 %2 END")
            .arg(refresh("OLD.sale_id"), refresh("NEW.sale_id"))};
    if (countOf(db, "trigger", QStringLiteral("trg_returned_%")) == triggers.size())
        return;
    for (const QString& sql : triggers)
        execOrThrow(db, sql);
}

// True when the file's sales trigger is one of a build that kept no totals of the given kind.
bool triggersWithout(QSqlDatabase& db, const char* mark)
{
    QSqlQuery q(db);
    if (!q.exec(
            QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = 'trg_totals_sales_ins'")))
        throw DbError(q.lastError().text());
    return q.next() && !q.value(0).toString().contains(QLatin1String(mark));
}

// Every trigger of the report totals, so they are all made again from this build's texts.
void dropTotalsTriggers(QSqlDatabase& db)
{
    QSqlQuery names(db);
    if (!names.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE "
                                   "'trg_totals_%'")))
        throw DbError(names.lastError().text());
    QStringList old;
    while (names.next())
        old << names.value(0).toString();
    for (const QString& name : old)
        execOrThrow(db, QStringLiteral("DROP TRIGGER %1").arg(name)); // names from the file's own schema
}

void ensure(QSqlDatabase& db)
{
    derived::createState(db);
    bool rebuildTriggers = false;
    // Totals of an older build (months and years only, no all-time bucket, or lines keyed by
    // text) are built again after the open, with the day rows and every bucket of this one.
    const bool totalsThere = countOf(db, "table", QStringLiteral("totals_periods")) > 0;
    if (totalsThere
        && (triggersWithout(db, "'D' ||") || triggersWithout(db, "SELECT 'A', NEW.updated_at")
            || triggersWithout(db, "'Q' ||") || countOf(db, "table", QStringLiteral("totals_lines")) == 0)) {
        dropTotalsTriggers(db);
        // Set aside, not dropped: freeing a large table's pages is left to the build after the
        // open (derived_build.h), so the window does not wait for it.
        const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
        for (const char* t : {"totals_sales", "totals_items", "totals_lines", "totals_periods"})
            if (countOf(db, "table", QLatin1String(t)) > 0)
                execOrThrow(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2%1_%3")
                                    .arg(QLatin1String(t), QLatin1String(derived::kSetAsidePrefix), stamp));
    }
    if (countOf(db, "table", QStringLiteral("totals_periods")) == 0) {
        execOrThrow(
            db, QStringLiteral("CREATE TABLE totals_sales (period TEXT NOT NULL, cashier TEXT NOT NULL, "
                               "n INTEGER NOT NULL, total REAL NOT NULL, discount REAL NOT NULL, owed REAL NOT NULL, "
                               "tax REAL NOT NULL, tax_in_price REAL NOT NULL, PRIMARY KEY (period, cashier)) "
                               "WITHOUT ROWID"));
        execOrThrow(db, QStringLiteral("CREATE TABLE totals_periods (period TEXT PRIMARY KEY, min_t INTEGER NOT NULL, "
                                       "max_t INTEGER NOT NULL) WITHOUT ROWID"));
        // Line totals keyed by a small integer per product and name, so summing a period's buckets
        // sorts numbers, not texts. A line without product or name (possible on a pulled row)
        // counts under ''.
        execOrThrow(db, QStringLiteral("CREATE TABLE IF NOT EXISTS totals_keys (k INTEGER PRIMARY KEY, product_id TEXT "
                                       "NOT NULL, name TEXT NOT NULL, UNIQUE (product_id, name))"));
        execOrThrow(
            db, QStringLiteral("CREATE TABLE totals_lines (period TEXT NOT NULL, k INTEGER NOT NULL, "
                               "n INTEGER NOT NULL, qty REAL NOT NULL, revenue REAL NOT NULL, profit REAL NOT NULL, "
                               "PRIMARY KEY (period, k)) WITHOUT ROWID"));
        // Filled after the open, in steps (derived_build.h).
        derived::schedule(db, "report");
        rebuildTriggers = true;
    }
    const QStringList triggers =
        rowTriggers("sales", kSales, "id,updated_at,cashier,total,paid,discount,tax,tax_incl")
        + rowTriggers("sale_items", kItems, "sale_id,updated_at,product_id,name,qty,price,cost") + voidTriggers();
    // Handing SQLite the trigger texts costs every open their parsing, so only when one is missing.
    ensureStockAndCash(db);
    ensureReturnedSales(db);
    if (!rebuildTriggers && countOf(db, "trigger", QStringLiteral("trg_totals_%")) == triggers.size())
        return;
    dropTotalsTriggers(db);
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

namespace {

// The buckets of one kind whose bounds hold no row of another bucket of that kind, by time.
QList<const Bucket*> aloneOf(const QList<Bucket>& all, char kind)
{
    QList<const Bucket*> level;
    for (const Bucket& b : all)
        if (b.period.startsWith(QLatin1Char(kind)) && b.minMs <= b.maxMs)
            level.append(&b);
    std::sort(level.begin(), level.end(), [](const Bucket* a, const Bucket* b) { return a->minMs < b->minMs; });
    QList<const Bucket*> out;
    qint64 latestBefore = std::numeric_limits<qint64>::min();
    for (qsizetype k = 0; k < level.size(); ++k) {
        const Bucket& b = *level[k];
        if (latestBefore < b.minMs && (k + 1 == level.size() || level[k + 1]->minMs > b.maxMs))
            out.append(&b);
        latestBefore = std::max(latestBefore, b.maxMs);
    }
    return out;
}

void addCover(Plan& plan, const QList<Bucket>& all, qint64 fromMs, qint64 toMs, int sign)
{
    if (fromMs > toMs)
        return;
    const Cover c = cover(all, fromMs, toMs);
    for (const QString& p : c.periods)
        plan.parts.append(Part{p, sign});
    for (const Range& r : c.raw)
        plan.raw.append(Span{r.from, r.to, sign});
}

} // namespace

QList<Plan> plans(const QList<Bucket>& all, qint64 fromMs, qint64 toMs)
{
    QList<Plan> out(1);
    addCover(out[0], all, fromMs, toMs, 1);
    if (fromMs > toMs)
        return out;
    // A year or month that a period's start or end cuts through: taken whole, less what lies
    // outside the period.
    QList<const Bucket*> starts{nullptr}, ends{nullptr};
    for (char kind : {'Y', 'Q', 'M'})
        for (const Bucket* b : aloneOf(all, kind)) {
            if (b->minMs < fromMs && fromMs <= b->maxMs)
                starts.append(b);
            if (b->minMs <= toMs && toMs < b->maxMs)
                ends.append(b);
        }
    for (const Bucket* s : starts)
        for (const Bucket* e : ends) {
            if (!s && !e)
                continue;
            Plan p;
            if (s == e) {
                p.parts.append(Part{s->period, 1});
                addCover(p, all, s->minMs, fromMs - 1, -1);
                addCover(p, all, toMs + 1, s->maxMs, -1);
                out.append(p);
                continue;
            }
            // A bucket holding both ends is the case above; two that overlap cannot both be taken.
            if ((s && s->maxMs > toMs) || (e && e->minMs < fromMs) || (s && e && s->maxMs >= e->minMs))
                continue;
            if (s) {
                p.parts.append(Part{s->period, 1});
                addCover(p, all, s->minMs, fromMs - 1, -1);
            }
            addCover(p, all, s ? s->maxMs + 1 : fromMs, e ? e->minMs - 1 : toMs, 1);
            if (e) {
                p.parts.append(Part{e->period, 1});
                addCover(p, all, toMs + 1, e->maxMs, -1);
            }
            out.append(p);
        }
    return out;
}

qsizetype cheapest(const QList<Plan>& candidates, const std::function<double(const QString&)>& bucketRows,
                   const std::function<double(const Span&)>& rawRows)
{
    qsizetype best = 0;
    double bestCost = std::numeric_limits<double>::infinity();
    for (qsizetype k = 0; k < candidates.size(); ++k) {
        double cost = 0;
        for (const Part& part : candidates[k].parts)
            cost += bucketRows(part.period);
        // A line read one by one costs a key lookup and the void check besides its row.
        for (const Span& span : candidates[k].raw)
            cost += 3 * rawRows(span);
        if (cost < bestCost) {
            best = k;
            bestCost = cost;
        }
    }
    return best;
}

} // namespace tovik::totals
