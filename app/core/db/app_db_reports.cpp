// Report figures: period report, the week series, receivables and stock value.
#include "core/db/app_db.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>

namespace tovik {
namespace {

const char* const kNotVoided = "NOT EXISTS (SELECT 1 FROM sale_voids v WHERE v.sale_id = s.id)";
const char* const kLineNotVoided = "i.sale_id NOT IN (SELECT v.sale_id FROM sale_voids v WHERE v.sale_id IS NOT NULL)";

double f(const Row& row, const char* key)
{
    return num0(row.value(QString::fromLatin1(key)));
}

} // namespace

Row AppDb::report(qint64 fromMs, qint64 toMs)
{
    const QString notVoided = QString::fromLatin1(kNotVoided);
    const QVariantList period{fromMs, toMs};

    // Sales summary and the split by cashier in one pass; what is still owed counts the credit
    // that returns took off each sale, whenever they were made (only a sale with something owed
    // can have had credit taken off, so only those look their returns up).
    const Rows byCashierRaw = select(
        QStringLiteral("SELECT CASE WHEN COALESCE(s.cashier, '') = '' THEN 'Owner' ELSE s.cashier END AS cashier, "
                       "COUNT(*) AS n, SUM(s.total) AS total, SUM(s.discount) AS discount, "
                       "SUM(s.total - s.paid - CASE WHEN s.total != s.paid THEN COALESCE((SELECT SUM(r.credit_adj) "
                       "FROM sale_returns r WHERE r.sale_id = s.id), 0) ELSE 0 END) AS owed, SUM(s.tax) AS tax, "
                       "SUM(CASE WHEN s.tax_incl = 1 THEN s.tax ELSE 0 END) AS tax_in_price "
                       "FROM sales s WHERE s.updated_at BETWEEN ? AND ? AND %1 GROUP BY 1")
            .arg(notVoided),
        period);
    qint64 count = 0;
    double total = 0, discount = 0, owed = 0, tax = 0, taxInPrice = 0;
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
    std::stable_sort(cashierRows.begin(), cashierRows.end(), [](const Row& a, const Row& b) {
        return f(a, "total") > f(b, "total");
    });
    for (const Row& r : cashierRows)
        byCashier.append(r);

    // Lines by product: the ten best sellers by quantity, each row also carrying the line profit
    // of the whole period (summed once over the grouped rows, cheaper than a window over them),
    // so only ten rows leave the database. A line carries its sale's time, so lines are read by
    // their own time from a covering index, without a join to sales; voided sales are skipped by
    // one lookup in the set of voided ids.
    Rows lines = select(QStringLiteral("WITH g AS MATERIALIZED (SELECT i.product_id, i.name, SUM(i.qty) AS qty, "
                                       "SUM(i.qty * i.price) AS revenue, SUM(i.qty * (i.price - i.cost)) AS profit "
                                       "FROM sale_items i INDEXED BY ix_items_time "
                                       "WHERE i.updated_at BETWEEN ? AND ? AND %1 GROUP BY i.product_id, i.name) "
                                       "SELECT g.*, (SELECT SUM(profit) FROM g) AS line_profit FROM g "
                                       "ORDER BY qty DESC LIMIT 10")
                            .arg(QString::fromLatin1(kLineNotVoided)),
                        period);
    const double lineProfit = lines.isEmpty() ? 0.0 : f(lines.first(), "line_profit");
    for (Row& r : lines)
        r.remove(QStringLiteral("line_profit"));

    const double expenses = num0(scalar(QStringLiteral("SELECT SUM(amount) FROM cash_entries WHERE updated_at "
                                                       "BETWEEN ? AND ? AND type = 'out' AND category = 'expense'"),
                                        period));

    // The period's returns (by their own time) on sales that still stand, by product.
    const Rows returns = select(
        QStringLiteral("SELECT r.product_id AS pid, SUM(r.qty) AS qty, SUM(r.price_total) AS revenue, "
                       "SUM(r.price_total - r.cost_total) AS profit, SUM(r.amount) AS a, SUM(r.tax) AS t, "
                       "SUM(r.disc) AS dsc, SUM(CASE WHEN s.tax_incl = 1 THEN r.tax ELSE 0 END) AS ti "
                       "FROM sale_returns r JOIN sales s ON s.id = r.sale_id "
                       "WHERE r.updated_at BETWEEN ? AND ? AND %1 GROUP BY r.product_id")
            .arg(notVoided),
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
    const QString returnDay =
        QStringLiteral("strftime('%Y-%m-%d', r.updated_at / 1000, 'unixepoch', 'localtime')");
    for (const Row& r : select(QStringLiteral("SELECT %1 AS dy, SUM(r.amount) AS a, SUM(r.disc) AS dsc, "
                                              "SUM(r.price_total - r.cost_total) AS gp, "
                                              "SUM(CASE WHEN s.tax_incl = 1 THEN r.tax ELSE 0 END) AS ti "
                                              "FROM sale_returns r JOIN sales s ON s.id = r.sale_id "
                                              "WHERE r.updated_at >= ? AND %2 GROUP BY dy")
                                   .arg(returnDay, notVoided),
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
        if (balance > 0)
            sum += balance;
    }
    return sum;
}

Row AppDb::stockValue()
{
    // One ordered pass over the moves index gives every product's stock.
    const std::optional<Row> r = selectOne(QStringLiteral(
        "SELECT SUM(CASE WHEN m.q > 0 THEN m.q * p.purchase_price ELSE 0 END) AS cost, "
        "SUM(CASE WHEN m.q > 0 THEN m.q * p.sale_price ELSE 0 END) AS retail FROM products p "
        "JOIN (SELECT product_id, SUM(qty) AS q FROM stock_moves GROUP BY product_id) m ON m.product_id = p.id "
        "WHERE p.deleted = 0"));
    return Row{{QStringLiteral("cost"), f(*r, "cost")}, {QStringLiteral("retail"), f(*r, "retail")}};
}

} // namespace tovik
