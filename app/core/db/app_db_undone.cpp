// A sale returned or voided on two tills that did not see each other: found from its rows
// after any pull, restore or import, never prevented (the tills were offline).
#include "core/db/app_db.h"
#include "core/db/counted_returns.h"
#include "core/format/money_tolerance.h"

namespace tovik {
namespace {

double num(const Row& r, const char* key) { return num0(r.value(QString::fromLatin1(key))); }

// `amount` is more than `limit` beyond what rounding `rounded` returns to cents can explain.
bool beyond(double amount, double limit, qsizetype rounded)
{
    return isPositiveAmount(amount - limit - double(rounded) * returns::kCentRounding);
}

} // namespace

Row AppDb::saleUndone(const QString& saleId)
{
    // A few rows of one sale, each by the sale's index or a row's key.
    const std::optional<Row> sale = selectOne(QStringLiteral("SELECT total, paid FROM sales WHERE id = ?"), {saleId});
    const Rows items = saleItems(saleId);
    const Rows rets = select(QStringLiteral("SELECT sale_item_id, qty, amount, cash, credit_adj FROM sale_returns "
                                            "WHERE sale_id = ? ORDER BY updated_at, id"),
                             {saleId});
    const int voids = scalar(QStringLiteral("SELECT COUNT(*) FROM sale_voids WHERE sale_id = ?"), {saleId}).toInt();
    const double total = sale ? num(*sale, "total") : 0.0;
    const double paid = sale ? num(*sale, "paid") : 0.0;

    QHash<QString, double> sold, back, voidBack;
    double itemsSold = 0;
    for (const Row& item : items) {
        const QString id = item.value(QStringLiteral("id")).toString();
        sold[id] += num(item, "qty");
        itemsSold += num(item, "qty");
        if (voids > 0)
            // The void's stock move of the line has an id every till derives alike.
            voidBack[id] =
                num0(scalar(QStringLiteral("SELECT qty FROM stock_moves WHERE id = ?"), {voidId(saleId, id)}));
    }
    const double refund = voids > 0 ? num0(scalar(QStringLiteral("SELECT amount FROM cash_entries WHERE id = ?"),
                                                  {voidId(saleId, QStringLiteral("refund"))}))
                                    : 0.0;

    QHash<QString, int> returnsOfLine;
    for (const Row& r : rets)
        ++returnsOfLine[r.value(QStringLiteral("sale_item_id")).toString()];
    double returned = 0, counted = 0, cash = 0, credit = 0, itemsBack = 0;
    bool lineTwice = false;
    for (const Row& r : rets) {
        const QString line = r.value(QStringLiteral("sale_item_id")).toString();
        const double q = num(r, "qty");
        // As the reports count it: a line returned once counts whole.
        const auto found = sold.constFind(line);
        const double share = found == sold.cend() || returnsOfLine.value(line) < 2
                                 ? 1.0
                                 : returns::countedShare(found.value(), back.value(line), q);
        back[line] += q;
        itemsBack += q;
        returned += num(r, "amount");
        counted += num(r, "amount") * share;
        cash += num(r, "cash");
        credit += num(r, "credit_adj");
    }
    // A line given back beyond what was sold, by returns alone or by returns and a void made
    // without them: the void puts back what it believed was still out.
    for (auto it = sold.cbegin(); it != sold.cend(); ++it)
        if (back.value(it.key()) + voidBack.value(it.key()) > it.value() + returns::kQtyTolerance)
            lineTwice = true;
    for (double q : std::as_const(voidBack))
        itemsBack += q;

    const bool twice =
        lineTwice || voids > 1 || beyond(returned, total, rets.size()) || beyond(cash + refund, paid, rets.size());
    return Row{{QStringLiteral("twice"), twice},
               {QStringLiteral("voids"), voids},
               {QStringLiteral("items_sold"), itemsSold},
               {QStringLiteral("items_back"), itemsBack},
               {QStringLiteral("total"), total},
               {QStringLiteral("returned"), returned},
               {QStringLiteral("counted_returned"), voids > 0 ? returned : counted},
               {QStringLiteral("paid"), paid},
               {QStringLiteral("paid_out"), cash + refund},
               {QStringLiteral("credit_back"), credit}};
}

void AppDb::_markUndone(Rows& sales)
{
    for (Row& s : sales) {
        const int voids = s.value(QStringLiteral("voided")).toInt();
        const bool returned = s.value(QStringLiteral("returns")).toInt() > 0;
        // Most sales were never undone, and a till never gives back more of a line than it
        // believes is out: only a line returned more than once, two voids, or returns and a
        // void can be more than the sale was.
        if (!(voids > 1 || (voids == 1 && returned) || s.value(QStringLiteral("repeated")).toInt() > 0)) {
            s.insert(QStringLiteral("undone_twice"), 0);
            s.insert(QStringLiteral("counted_returned"), num(s, "returned"));
            continue;
        }
        const Row u = saleUndone(s.value(QStringLiteral("id")).toString());
        s.insert(QStringLiteral("undone_twice"), u.value(QStringLiteral("twice")).toBool() ? 1 : 0);
        s.insert(QStringLiteral("counted_returned"), u.value(QStringLiteral("counted_returned")));
    }
}

} // namespace tovik
