// Report figures: period report, the week series, receivables and stock value.
#include "core/db/app_db.h"
#include "core/db/counted_returns.h"
#include "core/db/report_totals.h"
#include "core/format/money_tolerance.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <cmath>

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

Rows AppDb::topLines(const QList<totals::Bucket>& all, qint64 fromMs, qint64 toMs)
{
    if (!derivedReady("report")) {
        // The line keys of an older file come with the build after the open; until it is whole
        // the period's lines are summed by their product and name.
        return select(QStringLiteral("WITH g AS MATERIALIZED (SELECT COALESCE(i.product_id, '') AS product_id, "
                                     "COALESCE(i.name, '') AS name, COUNT(*) AS n, SUM(COALESCE(i.qty, 0)) AS qty, "
                                     "SUM(COALESCE(i.qty * i.price, 0)) AS revenue, SUM(COALESCE(i.qty * (i.price - "
                                     "i.cost), 0)) AS profit FROM sale_items i %1 WHERE i.updated_at BETWEEN ? AND ? "
                                     "AND %2 GROUP BY 1, 2) SELECT product_id, name, qty, revenue, profit, (SELECT "
                                     "SUM(profit) FROM g) AS line_profit FROM g WHERE n > 0 ORDER BY round(qty, 6) "
                                     "DESC, name, product_id LIMIT 10")
                          .arg(indexedBy("ix_items_time"), QString::fromLatin1(kLineNotVoided)),
                      {fromMs, toMs});
    }
    QList<totals::Plan> candidates = totals::plans(all, fromMs, toMs);
    // What each plan would sum: the lines of each span counted on the time index (most spans
    // are nights and hours without a sale, left out then), and, when there is a choice, a
    // bucket's rows estimated from its sales.
    QList<totals::Span> spans;
    for (const totals::Plan& p : candidates)
        for (const totals::Span& span : p.raw)
            if (!spans.contains(totals::Span{span.from, span.to, 1}))
                spans.append(totals::Span{span.from, span.to, 1});
    QHash<QString, double> rowsOf;
    QVariantList args;
    QStringList parts, rows;
    if (candidates.size() > 1) {
        for (const totals::Plan& p : candidates)
            for (const totals::Part& part : p.parts)
                if (!rowsOf.contains(part.period)) {
                    rowsOf.insert(part.period, 0);
                    rows << QStringLiteral("(?)");
                    args << part.period;
                }
        parts << QStringLiteral("SELECT 'b' AS kind, p.column1 AS x, (SELECT SUM(n) FROM totals_sales t WHERE t.period "
                                "= p.column1) AS n FROM (VALUES %1) p")
                     .arg(rows.join(QStringLiteral(", ")));
    }
    rows.clear();
    for (qsizetype k = 0; k < spans.size(); ++k) {
        rows << QStringLiteral("(?, ?, ?)");
        args << k << spans[k].from << spans[k].to;
    }
    if (!rows.isEmpty())
        parts << QStringLiteral("SELECT 'r' AS kind, r.column1 AS x, (SELECT COUNT(*) FROM sale_items i %2 "
                                "WHERE i.updated_at BETWEEN r.column2 AND r.column3) AS n FROM (VALUES %1) r")
                     .arg(rows.join(QStringLiteral(", ")), indexedBy("ix_items_time"));
    QList<double> spanLines(spans.size(), 0.0);
    if (!parts.isEmpty()) {
        const double keys = std::max(1.0, num0(scalar(QStringLiteral("SELECT MAX(k) FROM totals_keys"))));
        for (const Row& r : select(parts.join(QStringLiteral(" UNION ALL ")), args)) {
            const double n = f(r, "n");
            if (r.value(QStringLiteral("kind")).toString() == QLatin1String("b"))
                // About three lines a sale; a bucket's lines fall on distinct products as draws
                // on the catalogue do.
                rowsOf.insert(r.value(QStringLiteral("x")).toString(), keys * (1 - std::exp(-3 * n / keys)));
            else
                spanLines[r.value(QStringLiteral("x")).toInt()] = n;
        }
    }
    auto linesIn = [&](const totals::Span& span) {
        return spanLines.value(spans.indexOf(totals::Span{span.from, span.to, 1}));
    };
    for (totals::Plan& p : candidates)
        p.raw.removeIf([&](const totals::Span& span) { return linesIn(span) == 0; });
    const qsizetype chosen = candidates.size() == 1
                                 ? 0
                                 : totals::cheapest(
                                     candidates, [&](const QString& period) { return rowsOf.value(period); }, linesIn);
    const totals::Plan& plan = candidates[chosen];
    // Equal quantities rank by name, so the same period lists the same ten whatever the plan;
    // the sort by name only ever sees the rows at or above the tenth quantity. The tenth is the
    // least of the first ten (a scalar "LIMIT 1 OFFSET 9" sorts every row), and a plain comparison
    // comes before the rounded one, since rounding every row costs more than the rest of the pass.
    if (plan.raw.isEmpty() && plan.parts.size() == 1 && plan.parts.first().sign == 1) {
        // One bucket and nothing else: its ten best sellers, straight from it.
        const QString period = plan.parts.first().period;
        return select(QStringLiteral("WITH cut AS MATERIALIZED (SELECT round(MIN(qty), 6) AS q FROM (SELECT qty FROM "
                                     "totals_lines WHERE period = ? AND n > 0 ORDER BY qty DESC LIMIT 10)) "
                                     "SELECT tk.product_id, tk.name, t.qty, t.revenue, t.profit, (SELECT SUM(profit) "
                                     "FROM totals_lines WHERE period = ?) AS line_profit FROM totals_lines t CROSS "
                                     "JOIN totals_keys tk ON tk.k = t.k WHERE t.period = ? AND t.n > 0 AND "
                                     "t.qty >= COALESCE((SELECT q FROM cut), -1e300) - 0.000001 AND "
                                     "round(t.qty, 6) >= COALESCE((SELECT q FROM cut), -1e300) "
                                     "ORDER BY round(t.qty, 6) DESC, tk.name, tk.product_id LIMIT 10"),
                      {period, period, period});
    }
    args.clear();
    rows.clear();
    for (const totals::Part& part : plan.parts) {
        rows << QStringLiteral("(?, ?)");
        args << part.period << part.sign;
    }
    const QString bp = rows.isEmpty() ? QStringLiteral("bp(p, sg) AS (SELECT NULL, 0 WHERE 0)")
                                      : QStringLiteral("bp(p, sg) AS (VALUES %1)").arg(rows.join(QStringLiteral(", ")));
    rows.clear();
    for (const totals::Span& span : plan.raw) {
        rows << QStringLiteral("(?, ?, ?)");
        args << span.from << span.to << span.sign;
    }
    const QString raw = rows.isEmpty()
                            ? QStringLiteral("raw(a, b, sg) AS (SELECT 0, 0, 0 WHERE 0)")
                            : QStringLiteral("raw(a, b, sg) AS (VALUES %1)").arg(rows.join(QStringLiteral(", ")));
    const QString i = QStringLiteral("i");
    // The quantity of every product over the plan ("g"), summed from all of its buckets' rows, or,
    // for a bucket taken whole less what lies outside the period, only for the products that can
    // be among the ten: one taken off less than nothing (a bucket row below zero) or read row by
    // row, or whose quantity in the whole bucket reaches what ten of its best sellers come to in
    // the period. Any other product comes to less in the period than in the bucket, so less than
    // those ten.
    const qsizetype added =
        std::count_if(plan.parts.cbegin(), plan.parts.cend(), [](const totals::Part& part) { return part.sign > 0; });
    QString sums = QStringLiteral(
        "g AS MATERIALIZED (SELECT k, SUM(n) AS n, SUM(qty) AS qty FROM (SELECT t.k AS k, bp.sg * t.n AS n, bp.sg * "
        "t.qty AS qty FROM bp CROSS JOIN totals_lines t ON t.period = bp.p UNION ALL SELECT k, n, qty FROM rl) "
        "GROUP BY k),");
    QString lineProfit = QStringLiteral("COALESCE((SELECT SUM(bp.sg * t.profit) FROM bp CROSS JOIN totals_lines t ON "
                                        "t.period = bp.p), 0) + COALESCE((SELECT SUM(profit) FROM rl), 0)");
    const bool allAdded =
        added == plan.parts.size()
        && std::all_of(plan.raw.cbegin(), plan.raw.cend(), [](const totals::Span& span) { return span.sign > 0; });
    if (allAdded) {
        // Nothing taken off: a row with lines counts, and the line profit comes with the same sums.
        // Without lines read one by one, the buckets are grouped straight, not through a union.
        sums =
            plan.raw.isEmpty()
                ? QStringLiteral("g AS MATERIALIZED (SELECT t.k AS k, 1 AS n, SUM(t.qty) AS qty, SUM(t.profit) AS "
                                 "profit FROM bp CROSS JOIN totals_lines t ON t.period = bp.p WHERE t.n > 0 GROUP "
                                 "BY t.k),")
                : QStringLiteral("g AS MATERIALIZED (SELECT k, 1 AS n, SUM(qty) AS qty, SUM(profit) AS profit FROM "
                                 "(SELECT t.k AS k, t.qty AS qty, t.profit AS profit FROM bp CROSS JOIN totals_lines "
                                 "t ON t.period = bp.p WHERE t.n > 0 UNION ALL SELECT k, qty, profit FROM rl) GROUP "
                                 "BY k),");
        lineProfit = QStringLiteral("COALESCE((SELECT SUM(profit) FROM g), 0)");
    } else if (added == 1) {
        QString whole;
        for (const totals::Part& part : plan.parts)
            if (part.sign > 0)
                whole = part.period;
        // Looking each candidate up in every bucket of the plan beats summing all their rows only
        // while the candidates are few; a bucket whose best sellers were sold outside the period
        // (a season past) sums them all.
        double planRows = 0;
        for (const totals::Part& part : plan.parts)
            planRows += rowsOf.value(part.period);
        args << whole << whole << std::max(10.0, planRows / double(plan.parts.size()));
        sums = QStringLiteral(
            "seed AS (SELECT k FROM totals_lines WHERE period = ? AND n > 0 ORDER BY qty DESC LIMIT 10), "
            "st AS (SELECT s.k, SUM(bp.sg * t.n) AS n, SUM(bp.sg * t.qty) AS qty FROM seed s CROSS JOIN bp CROSS "
            "JOIN totals_lines t ON t.period = bp.p AND t.k = s.k GROUP BY s.k), "
            "lb AS (SELECT st.qty + COALESCE((SELECT SUM(rl.qty) FROM rl WHERE rl.k = st.k), 0) AS q FROM st WHERE "
            "st.n > 0), "
            "cand AS MATERIALIZED (SELECT k FROM totals_lines WHERE period = ? AND qty >= COALESCE((SELECT q FROM "
            "lb ORDER BY q DESC LIMIT 1 OFFSET 9), -1e300) - 0.001 UNION SELECT t.k FROM bp CROSS JOIN "
            "totals_lines t ON t.period = bp.p WHERE bp.sg < 0 AND t.qty < 0 UNION SELECT k FROM rl), "
            "many AS MATERIALIZED (SELECT COUNT(*) > ? AS yes FROM cand), "
            "g AS MATERIALIZED (SELECT k, SUM(n) AS n, SUM(qty) AS qty FROM (SELECT c.k AS k, bp.sg * t.n AS n, "
            "bp.sg * t.qty AS qty FROM cand c CROSS JOIN bp CROSS JOIN totals_lines t ON t.period = bp.p AND t.k = "
            "c.k WHERE NOT (SELECT yes FROM many) UNION ALL SELECT t.k, bp.sg * t.n, bp.sg * t.qty FROM bp CROSS "
            "JOIN totals_lines t ON t.period = bp.p WHERE (SELECT yes FROM many) UNION ALL SELECT k, n, qty FROM "
            "rl) GROUP BY k),");
    }
    // Only quantities are summed per product over the whole plan; revenue and profit are looked
    // up for the ten, and the line profit is one pass over the buckets.
    return select(
        QStringLiteral(
            "WITH %1, %2, rl AS MATERIALIZED (SELECT %3, %4 FROM raw CROSS JOIN sale_items i ITEMS_INDEX "
            "ON i.updated_at BETWEEN raw.a AND raw.b WHERE %5), "
            "%6 "
            "cut AS MATERIALIZED (SELECT round(MIN(qty), 6) AS q FROM (SELECT qty FROM g WHERE n > 0 ORDER BY qty "
            "DESC LIMIT 10)), "
            "top AS (SELECT tk.k, tk.product_id, tk.name, g.qty FROM g CROSS JOIN totals_keys tk ON tk.k = g.k "
            "WHERE g.n > 0 AND g.qty >= COALESCE((SELECT q FROM cut), -1e300) - 0.000001 AND round(g.qty, 6) >= "
            "COALESCE((SELECT q FROM cut), -1e300) "
            "ORDER BY round(g.qty, 6) DESC, tk.name, tk.product_id LIMIT 10) "
            "SELECT top.product_id, top.name, top.qty, "
            "COALESCE((SELECT SUM(bp.sg * t.revenue) FROM bp CROSS JOIN totals_lines t ON t.period = bp.p AND "
            "t.k = top.k), 0) + COALESCE((SELECT SUM(revenue) FROM rl WHERE rl.k = top.k), 0) AS revenue, "
            "COALESCE((SELECT SUM(bp.sg * t.profit) FROM bp CROSS JOIN totals_lines t ON t.period = bp.p AND "
            "t.k = top.k), 0) + COALESCE((SELECT SUM(profit) FROM rl WHERE rl.k = top.k), 0) AS profit, "
            "%7 AS line_profit "
            "FROM top ORDER BY round(top.qty, 6) DESC, top.name, top.product_id")
            .arg(bp, raw, totals::lineKeyOf(i), totals::itemValues(i, "raw.sg *"), QString::fromLatin1(kLineNotVoided),
                 sums, lineProfit)
            .replace(QStringLiteral("ITEMS_INDEX"), indexedBy("ix_items_time")),
        args);
}

Row AppDb::report(qint64 fromMs, qint64 toMs)
{
    const QString notVoided = QString::fromLatin1(kNotVoided);
    const QVariantList period{fromMs, toMs};

    // Whole years, months and days inside the period come from the running totals (voided
    // sales are not in them); the rest of the period is read sale by sale and line by line.
    // Until the totals of an older file are whole, every period is read row by row.
    const QList<totals::Bucket> all = derivedReady("report") ? totals::buckets(m_db) : QList<totals::Bucket>{};
    const totals::Cover saleCover = totals::cover(all, fromMs, toMs);
    const QString s = QStringLiteral("s");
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
    const double creditReturned = num0(scalar(
        QStringLiteral("SELECT SUM(r.credit_adj * (CASE WHEN rs.returns = 1 THEN 1.0 ELSE %2 END)) FROM %1 "
                       "ON s.id = r.sale_id CROSS JOIN totals_returned_sales rs ON rs.sale_id = r.sale_id "
                       "WHERE r.credit_adj != 0 AND s.updated_at BETWEEN ? AND ? AND s.total != s.paid AND "
                       "rs.live = 1")
            .arg(longPeriod ? QStringLiteral("sale_returns r %1 CROSS JOIN sales s").arg(indexedBy("ix_returns_credit"))
                            : QStringLiteral("sales s INDEXED BY ix_sales_time CROSS JOIN sale_returns r"),
                 returns::countedShare(QStringLiteral("r"))),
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

    const Rows lines = topLines(all, fromMs, toMs);
    const double lineProfit = lines.isEmpty() ? 0.0 : f(lines.first(), "line_profit");

    const double expenses = num0(scalar(QStringLiteral("SELECT SUM(amount) FROM cash_entries WHERE updated_at "
                                                       "BETWEEN ? AND ? AND type = 'out' AND category = 'expense'"),
                                        period));

    // The period's returns (by their own time) on sales that still stand: their sums, and by
    // product only for the products listed. What they need of their sales comes from the small
    // table of returned sales; a line returned on two tills counts back once. Two passes with no
    // table in between (keeping each return's row cost more than both), and a return's share is
    // worked out only when its sale has other returns.
    const QString share = QStringLiteral("(CASE WHEN s.returns = 1 THEN 1.0 ELSE %1 END)")
                              .arg(returns::countedShare(QStringLiteral("r")));
    const QString periodReturns =
        QStringLiteral("FROM sale_returns r CROSS JOIN totals_returned_sales s ON s.sale_id = "
                       "r.sale_id WHERE r.updated_at BETWEEN ? AND ? AND s.live = 1");
    QVariantList returnArgs = period;
    returnArgs << fromMs << toMs;
    QStringList listed;
    for (const Row& row : lines) {
        listed << QStringLiteral("?");
        returnArgs << row.value(QStringLiteral("product_id")).toString();
    }
    const Rows returns = select(
        QStringLiteral("SELECT NULL AS pid, SUM(r.qty * %1) AS qty, SUM(r.price_total * %1) AS revenue, "
                       "SUM((r.price_total - r.cost_total) * %1) AS profit, SUM(r.amount * %1) AS a, "
                       "SUM(r.tax * %1) AS t, SUM(r.disc * %1) AS dsc, "
                       "SUM(CASE WHEN s.tax_incl = 1 THEN r.tax * %1 ELSE 0 END) AS ti %2 "
                       "UNION ALL SELECT COALESCE(r.product_id, '') AS pid, SUM(r.qty * %1), SUM(r.price_total * %1), "
                       "SUM((r.price_total - r.cost_total) * %1), 0, 0, 0, 0 %2 AND COALESCE(r.product_id, '') IN "
                       "(%3) GROUP BY 1")
            .arg(share, periodReturns, listed.isEmpty() ? QStringLiteral("NULL") : listed.join(QStringLiteral(", "))),
        returnArgs);
    double a = 0, t = 0, dsc = 0, gp = 0, ti = 0;
    QHash<QString, Row> returnsByProduct;
    for (const Row& r : returns) {
        if (!r.value(QStringLiteral("pid")).isNull()) {
            returnsByProduct.insert(r.value(QStringLiteral("pid")).toString(), r);
            continue;
        }
        a = f(r, "a");
        t = f(r, "t");
        dsc = f(r, "dsc");
        gp = f(r, "profit");
        ti = f(r, "ti");
    }

    Rows top;
    for (Row row : lines) {
        row.remove(QStringLiteral("line_profit"));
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
    // Every product's stock from the running sums the triggers keep; from the moves themselves
    // while those of an older file are still being built.
    const std::optional<Row> r =
        derivedReady("stock")
            ? selectOne(QStringLiteral("SELECT SUM(CASE WHEN qty > 0 THEN qty * cost ELSE 0 END) AS cost, "
                                       "SUM(CASE WHEN qty > 0 THEN qty * price ELSE 0 END) AS retail "
                                       "FROM totals_stock WHERE live = 1"))
            : selectOne(QStringLiteral("SELECT SUM(CASE WHEN q > 0 THEN q * p.purchase_price ELSE 0 END) AS cost, "
                                       "SUM(CASE WHEN q > 0 THEN q * p.sale_price ELSE 0 END) AS retail FROM "
                                       "(SELECT product_id, SUM(qty) AS q FROM stock_moves GROUP BY product_id) m "
                                       "JOIN products p ON p.id = m.product_id WHERE COALESCE(p.deleted, 0) = 0"));
    return Row{{QStringLiteral("cost"), f(*r, "cost")}, {QStringLiteral("retail"), f(*r, "retail")}};
}

} // namespace tovik
