// Report figures: period report, the week series, receivables and stock value.
#include "core/db/app_db.h"
#include "core/db/counted_returns.h"
#include "core/db/report_totals.h"
#include "core/format/money_tolerance.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>

namespace tovik {
namespace {

const char* const kNotVoided = "NOT EXISTS (SELECT 1 FROM sale_voids v WHERE v.sale_id = s.id)";
const char* const kLineNotVoided = "i.sale_id NOT IN (SELECT v.sale_id FROM sale_voids v WHERE v.sale_id IS NOT NULL)";

double f(const Row& row, const char* key) { return num0(row.value(QString::fromLatin1(key))); }

// "name(a, b) AS (VALUES (?, ?), ...)": time ranges to join a table's time index against.
QString rangesCte(const char* name, const QList<totals::Range>& ranges, QVariantList& args)
{
    QStringList rows;
    for (const totals::Range& r : ranges) {
        rows << QStringLiteral("(?, ?)");
        args << r.from << r.to;
    }
    return QStringLiteral("%1(a, b) AS (VALUES %2)").arg(QLatin1String(name), rows.join(QStringLiteral(", ")));
}

// "name(p) AS (VALUES (?), ...)": the buckets of running totals a report reads.
QString periodsCte(const char* name, const QStringList& periods, QVariantList& args)
{
    QStringList rows;
    for (const QString& p : periods) {
        rows << QStringLiteral("(?)");
        args << p;
    }
    return QStringLiteral("%1(p) AS (VALUES %2)").arg(QLatin1String(name), rows.join(QStringLiteral(", ")));
}

} // namespace

Row AppDb::report(qint64 fromMs, qint64 toMs)
{
    const QString notVoided = QString::fromLatin1(kNotVoided);
    const QVariantList period{fromMs, toMs};

    // Whole years, months and days inside the period come from the running totals (voided
    // sales are not in them); the rest of the period is read sale by sale and line by line.
    // Lines have no day totals, so their cover stops at months.
    const QList<totals::Bucket> all = totals::buckets(m_db);
    const totals::Cover saleCover = totals::cover(all, fromMs, toMs, "YMD");
    const totals::Cover itemCover = totals::cover(all, fromMs, toMs, "YM");
    const QString s = QStringLiteral("s"), i = QStringLiteral("i");
    auto withOf = [](const QStringList& ctes) {
        return ctes.isEmpty() ? QString() : QStringLiteral("WITH ") + ctes.join(QStringLiteral(", "));
    };

    // Sales summary and the split by cashier.
    QVariantList saleArgs;
    QStringList saleWith, saleParts;
    if (!saleCover.periods.isEmpty()) {
        saleWith << periodsCte("sp", saleCover.periods, saleArgs);
        saleParts << QStringLiteral("SELECT t.cashier, t.n, t.total, t.discount, t.owed, t.tax, t.tax_in_price "
                                    "FROM sp CROSS JOIN totals_sales t ON t.period = sp.p");
    }
    if (!saleCover.raw.isEmpty()) {
        saleWith << rangesCte("raw", saleCover.raw, saleArgs);
        saleParts << QStringLiteral("SELECT %1 AS cashier, %2 FROM raw CROSS JOIN sales s INDEXED BY ix_sales_time "
                                    "ON s.updated_at BETWEEN raw.a AND raw.b WHERE %3")
                         .arg(totals::cashierOf(s), totals::saleValues(s), notVoided);
    }
    const Rows byCashierRaw =
        saleParts.isEmpty()
            ? Rows{}
            : select(QStringLiteral("%1 SELECT cashier, SUM(n) AS n, SUM(total) AS total, SUM(discount) AS discount, "
                                    "SUM(owed) AS owed, SUM(tax) AS tax, SUM(tax_in_price) AS tax_in_price FROM (%2) "
                                    "GROUP BY cashier HAVING SUM(n) > 0")
                         .arg(withOf(saleWith), saleParts.join(QStringLiteral(" UNION ALL "))),
                     saleArgs);
    // What returns took off the credit of the period's sales, whenever they were made. Over a
    // month or more the returns (few beside sales) drive the search, over a shorter period the
    // period's sales do.
    const bool longPeriod = toMs - fromMs >= 28 * 24 * 3600 * 1000LL;
    const double creditReturned = num0(
        scalar(QStringLiteral("SELECT SUM(r.credit_adj * %3) FROM %1 ON s.id = r.sale_id "
                              "WHERE r.credit_adj != 0 AND s.updated_at BETWEEN ? AND ? AND s.total != s.paid AND %2")
                   .arg(longPeriod ? QStringLiteral("sale_returns r CROSS JOIN sales s")
                                   : QStringLiteral("sales s INDEXED BY ix_sales_time CROSS JOIN sale_returns r"),
                        notVoided, returns::countedShare(QStringLiteral("r"))),
               period));
    qint64 count = 0;
    double total = 0, discount = 0, owed = -creditReturned, tax = 0, taxInPrice = 0;
    QList<QVariant> byCashier;
    Rows cashierRows;
    for (const Row& r : byCashierRaw) {
        count += r.value(QStringLiteral("n")).toLongLong();
        total += f(r, "total");
        discount += f(r, "discount");
        owed += f(r, "owed");
        tax += f(r, "tax");
        taxInPrice += f(r, "tax_in_price");
        cashierRows.append(Row{{QStringLiteral("cashier"), r.value(QStringLiteral("cashier"))},
                               {QStringLiteral("n"), r.value(QStringLiteral("n"))},
                               {QStringLiteral("total"), f(r, "total")}});
    }
    std::stable_sort(cashierRows.begin(), cashierRows.end(),
                     [](const Row& a, const Row& b) { return f(a, "total") > f(b, "total"); });
    for (const Row& r : cashierRows)
        byCashier.append(r);

    // Lines by product. "a" holds the lines read one by one (outside the buckets), grouped: few
    // rows beside the buckets'. Only ten rows leave the database, with the line profit of the
    // whole period beside them.
    QVariantList lineArgs;
    QStringList lineWith;
    QString lineParts = QStringLiteral("SELECT '' AS product_id, '' AS name, 0 AS n, 0 AS qty, 0 AS revenue, "
                                       "0 AS profit WHERE 0");
    if (!itemCover.raw.isEmpty()) {
        lineWith << rangesCte("raw", itemCover.raw, lineArgs);
        lineParts = QStringLiteral("SELECT %1, %2 FROM raw CROSS JOIN sale_items i INDEXED BY "
                                   "ix_items_time ON i.updated_at BETWEEN raw.a AND raw.b WHERE %3")
                        .arg(totals::itemKey(i), totals::itemValues(i), QString::fromLatin1(kLineNotVoided));
    }
    lineWith << QStringLiteral("a AS MATERIALIZED (SELECT product_id, name, SUM(n) AS n, SUM(qty) AS qty, "
                               "SUM(revenue) AS revenue, SUM(profit) AS profit FROM (%1) GROUP BY product_id, name)")
                    .arg(lineParts);
    QString sql;
    if (itemCover.periods.size() == 1) {
        // One bucket: a product outside a's keys keeps its bucket quantity, so the ten best
        // sellers are among the bucket's best 10 + |a| and a's own keys. Without rows read one
        // by one that is a plain limit of ten.
        const QString limit =
            itemCover.raw.isEmpty() ? QStringLiteral("10") : QStringLiteral("10 + (SELECT COUNT(*) FROM a)");
        sql = QStringLiteral("%1, c AS (SELECT product_id, name FROM (SELECT product_id, name FROM totals_items "
                             "WHERE period = ? AND n > 0 ORDER BY qty DESC LIMIT %2) "
                             "UNION SELECT product_id, name FROM a), "
                             "g AS (SELECT product_id, name, SUM(n) AS n, SUM(qty) AS qty, SUM(revenue) AS revenue, "
                             "SUM(profit) AS profit FROM (SELECT t.product_id, t.name, t.n, t.qty, t.revenue, "
                             "t.profit FROM c CROSS JOIN totals_items t ON t.period = ? AND t.product_id = "
                             "c.product_id AND t.name = c.name UNION ALL SELECT product_id, name, n, qty, revenue, "
                             "profit FROM a) GROUP BY product_id, name) "
                             "SELECT product_id, name, qty, revenue, profit, "
                             "COALESCE((SELECT SUM(profit) FROM totals_items WHERE period = ?), 0) "
                             "+ COALESCE((SELECT SUM(profit) FROM a), 0) AS line_profit "
                             "FROM g WHERE n > 0 ORDER BY qty DESC LIMIT 10")
                  .arg(withOf(lineWith), limit);
        lineArgs << itemCover.periods.first() << itemCover.periods.first() << itemCover.periods.first();
    } else if (!itemCover.periods.isEmpty()) {
        // Several buckets: every product's sum over them and the rows read one by one.
        lineWith << periodsCte("ip", itemCover.periods, lineArgs);
        sql =
            QStringLiteral("%1, g AS (SELECT product_id, name, SUM(n) AS n, SUM(qty) AS qty, SUM(revenue) AS "
                           "revenue, SUM(profit) AS profit FROM (SELECT t.product_id, t.name, t.n, t.qty, "
                           "t.revenue, t.profit FROM ip CROSS JOIN totals_items t ON t.period = ip.p "
                           "UNION ALL SELECT product_id, name, n, qty, revenue, profit FROM a) "
                           "GROUP BY product_id, name) "
                           "SELECT product_id, name, qty, revenue, profit, (SELECT SUM(profit) FROM g) AS line_profit "
                           "FROM g WHERE n > 0 ORDER BY qty DESC LIMIT 10")
                .arg(withOf(lineWith));
    } else {
        sql = QStringLiteral("%1 SELECT product_id, name, qty, revenue, profit, "
                             "(SELECT SUM(profit) FROM a) AS line_profit FROM a WHERE n > 0 "
                             "ORDER BY qty DESC LIMIT 10")
                  .arg(withOf(lineWith));
    }
    Rows lines = select(sql, lineArgs);
    const double lineProfit = lines.isEmpty() ? 0.0 : f(lines.first(), "line_profit");
    for (Row& r : lines)
        r.remove(QStringLiteral("line_profit"));

    const double expenses = num0(scalar(QStringLiteral("SELECT SUM(amount) FROM cash_entries WHERE updated_at "
                                                       "BETWEEN ? AND ? AND type = 'out' AND category = 'expense'"),
                                        period));

    // The period's returns (by their own time) on sales that still stand, by product; a line
    // returned on two tills counts back once.
    const Rows returns = select(
        QStringLiteral("WITH cr AS MATERIALIZED (SELECT r.*, %2 AS k FROM sale_returns r "
                       "WHERE r.updated_at BETWEEN ? AND ?) "
                       "SELECT r.product_id AS pid, SUM(r.qty * r.k) AS qty, SUM(r.price_total * r.k) AS revenue, "
                       "SUM((r.price_total - r.cost_total) * r.k) AS profit, SUM(r.amount * r.k) AS a, "
                       "SUM(r.tax * r.k) AS t, SUM(r.disc * r.k) AS dsc, "
                       "SUM(CASE WHEN s.tax_incl = 1 THEN r.tax * r.k ELSE 0 END) AS ti "
                       "FROM cr r JOIN sales s ON s.id = r.sale_id WHERE %1 GROUP BY r.product_id")
            .arg(notVoided, returns::countedShare(QStringLiteral("r"))),
        period);
    double a = 0, t = 0, dsc = 0, gp = 0, ti = 0;
    QHash<QString, Row> returnsByProduct;
    for (const Row& r : returns) {
        a += f(r, "a");
        t += f(r, "t");
        dsc += f(r, "dsc");
        gp += f(r, "profit");
        ti += f(r, "ti");
        returnsByProduct.insert(r.value(QStringLiteral("pid")).toString(), r);
    }

    Rows top;
    for (Row row : lines) {
        auto it = returnsByProduct.constFind(row.value(QStringLiteral("product_id")).toString());
        if (it != returnsByProduct.cend()) {
            for (const char* key : {"qty", "revenue", "profit"})
                row.insert(QString::fromLatin1(key), f(row, key) - f(it.value(), key));
        }
        top.append(row);
    }
    std::stable_sort(top.begin(), top.end(), [](const Row& x, const Row& y) { return f(x, "qty") > f(y, "qty"); });
    QList<QVariant> topList;
    for (const Row& r : top)
        topList.append(r);

    const double netDiscount = discount - dsc;
    const double grossProfit = lineProfit - gp - netDiscount - (taxInPrice - ti);
    return Row{{QStringLiteral("count"), count},
               {QStringLiteral("sales"), total - a},
               {QStringLiteral("discount"), netDiscount},
               {QStringLiteral("credit"), owed},
               {QStringLiteral("tax"), tax - t},
               {QStringLiteral("returns"), a},
               {QStringLiteral("gross_profit"), grossProfit},
               {QStringLiteral("expenses"), expenses},
               {QStringLiteral("net_profit"), grossProfit - expenses},
               {QStringLiteral("top"), topList},
               {QStringLiteral("by_cashier"), byCashier}};
}

QList<AppDb::DayFigures> AppDb::dailySeries()
{
    const QDate today = QDateTime::fromMSecsSinceEpoch(_now()).date();
    const QDate first = today.addDays(-6);
    const qint64 start = first.startOfDay().toMSecsSinceEpoch();
    const QString notVoided = QString::fromLatin1(kNotVoided);
    const QString saleDay = QStringLiteral("strftime('%Y-%m-%d', s.updated_at / 1000, 'unixepoch', 'localtime')");

    QHash<QString, double> sales, profit;
    // Per day: sales, line profit, discounts and tax inside prices. The local date is worked
    // out once per sale, not once per line.
    for (const Row& r : select(QStringLiteral("SELECT %1 AS dy, SUM(s.total) AS t, SUM(s.discount) AS disc, "
                                              "SUM(CASE WHEN s.tax_incl = 1 THEN s.tax ELSE 0 END) AS taxi, "
                                              "SUM((SELECT SUM(i.qty * (i.price - i.cost)) FROM sale_items i "
                                              "WHERE i.sale_id = s.id)) AS pr "
                                              "FROM sales s WHERE s.updated_at >= ? AND %2 GROUP BY dy")
                                   .arg(saleDay, notVoided),
                               {start})) {
        const QString dy = r.value(QStringLiteral("dy")).toString();
        sales[dy] += f(r, "t");
        profit[dy] += f(r, "pr") - f(r, "disc") - f(r, "taxi");
    }
    const QString returnDay = QStringLiteral("strftime('%Y-%m-%d', r.updated_at / 1000, 'unixepoch', 'localtime')");
    for (const Row& r : select(QStringLiteral("WITH cr AS MATERIALIZED (SELECT r.*, %3 AS k FROM sale_returns r "
                                              "WHERE r.updated_at >= ?) "
                                              "SELECT %1 AS dy, SUM(r.amount * r.k) AS a, SUM(r.disc * r.k) AS dsc, "
                                              "SUM((r.price_total - r.cost_total) * r.k) AS gp, "
                                              "SUM(CASE WHEN s.tax_incl = 1 THEN r.tax * r.k ELSE 0 END) AS ti "
                                              "FROM cr r JOIN sales s ON s.id = r.sale_id WHERE %2 GROUP BY dy")
                                   .arg(returnDay, notVoided, returns::countedShare(QStringLiteral("r"))),
                               {start})) {
        const QString dy = r.value(QStringLiteral("dy")).toString();
        sales[dy] -= f(r, "a");
        // profit = pr - gp - (disc - dsc) - (taxi - ti)
        profit[dy] += -f(r, "gp") + f(r, "dsc") + f(r, "ti");
    }

    QList<DayFigures> out;
    for (int i = 0; i < 7; ++i) {
        const QDate day = first.addDays(i);
        const QString key = day.toString(QStringLiteral("yyyy-MM-dd"));
        out.append(DayFigures{day, profit.value(key), sales.value(key)});
    }
    return out;
}

double AppDb::receivables()
{
    double sum = 0;
    for (const Row& c : customers()) {
        const double balance = f(c, "balance");
        if (isPositiveAmount(balance))
            sum += balance;
    }
    return sum;
}

Row AppDb::stockValue()
{
    // Every product's stock from the running sums the triggers keep.
    const std::optional<Row> r =
        selectOne(QStringLiteral("SELECT SUM(CASE WHEN qty > 0 THEN qty * cost ELSE 0 END) AS cost, "
                                 "SUM(CASE WHEN qty > 0 THEN qty * price ELSE 0 END) AS retail "
                                 "FROM totals_stock WHERE live = 1"));
    return Row{{QStringLiteral("cost"), f(*r, "cost")}, {QStringLiteral("retail"), f(*r, "retail")}};
}

} // namespace tovik
