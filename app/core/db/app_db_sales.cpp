// Sales, returns and voids.
#include "core/db/app_db.h"
#include "core/format/money_tolerance.h"

#include "core/cart/cart_line.h"
#include "core/cart/tax_rules.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>

namespace tovik {
namespace {

// Quantities within this of each other count as equal when checking what is left to return.
constexpr double kQtyTolerance = 0.000000001;

// A typed null variant makes _insert store NULL; an empty QString would be stored as '' instead.
QVariant nullText() { return QVariant(QMetaType(QMetaType::QString)); }

} // namespace

// The id is derived from its inputs alone, so voiding the same sale twice, even on different
// tills, yields the same ids and the rows coincide instead of doubling. The suffix keeps the
// void's stock moves and refund apart.
QString AppDb::voidId(const QString& saleId, const QString& suffix)
{
    // The URL namespace of RFC 4122.
    static const QUuid urlNamespace(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));
    // For sale "abc" and suffix "refund" the hashed name is "void:abc:refund". Changing this
    // format would change the ids, and they would no longer match rows already stored.
    const QByteArray name = (QStringLiteral("void:") + saleId + QLatin1Char(':') + suffix).toUtf8();
    return QUuid::createUuidV5(urlNamespace, name).toString(QUuid::WithoutBraces);
}

// Numbers run per device and per local day. With four sales already made on 5 March 2024 by device
// "a1-b2c3", the result is "240305-A1B-005". Three digits are a minimum width, so the thousandth
// sale simply ends in 1000. Voiding does not remove the sales row, so a voided sale still counts
// and its number is not handed out again.
QString AppDb::_nextInvoiceNo(qint64 timeMs)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(timeMs);
    const QDate day = local.date();
    const qint64 midnight = day.startOfDay().toMSecsSinceEpoch();
    const qint64 n = scalar(QStringLiteral("SELECT COUNT(*) FROM sales WHERE updated_at >= ? AND device_id = ?"),
                            {midnight, m_deviceId})
                         .toLongLong();
    QString prefix = m_deviceId;
    prefix.remove(QLatin1Char('-'));
    prefix = prefix.left(3).toUpper();
    return QStringLiteral("%1%2%3-%4-%5")
        .arg(day.year() % 100)
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(prefix)
        .arg(n + 1, 3, 10, QLatin1Char('0'));
}

// Works out the totals, then stores the sale, its lines, their stock moves and any cash entry in
// one transaction. With subtotal 100, discount 10, added tax 9 and 120 tendered, total and paid
// are 99 and change is 21. With 50 tendered, paid is 50 and the other 49 stays due.
Row AppDb::completeSale(const QString& cashier, const QString& customerId, const QList<CartLine>& lines,
                        const QString& paymentMethod, bool taxInclusive, double billDiscount, double tendered,
                        double defaultRate)
{
    const QString saleId = newId();
    // One time is used for the invoice number and for the rows written below, so the sale falls on
    // the day its number names.
    const qint64 t = _now();
    double subtotal = 0;
    for (const CartLine& line : lines)
        subtotal += line.net();
    // The cart hands over its clamped discount; a larger one would make the tax negative.
    billDiscount = std::clamp(billDiscount, 0.0, std::max(0.0, subtotal));
    // Must follow the clamp, since the tax depends on the discount. Inclusive prices already
    // contain the tax, so the total adds it only in the exclusive case.
    const double tax = taxFor(lines, taxInclusive, billDiscount, defaultRate);
    const double total = std::max(0.0, subtotal - billDiscount + (taxInclusive ? 0.0 : tax));
    // A negative amount tendered is taken as nothing paid, never as money owed on top.
    const double paid = std::clamp(tendered, 0.0, total);

    Transaction tx(*this);
    // Counted inside the write transaction so no other writer can take the same number.
    const QString invoiceNo = _nextInvoiceNo(t);
    Row sale{{QStringLiteral("id"), saleId},
             {QStringLiteral("invoice_no"), invoiceNo},
             {QStringLiteral("customer_id"), customerId.isEmpty() ? nullText() : QVariant(customerId)},
             {QStringLiteral("subtotal"), subtotal},
             {QStringLiteral("discount"), billDiscount},
             {QStringLiteral("total"), total},
             {QStringLiteral("paid"), paid},
             {QStringLiteral("payment_method"), paymentMethod},
             {QStringLiteral("device_id"), m_deviceId},
             {QStringLiteral("updated_at"), t},
             {QStringLiteral("synced"), 0},
             {QStringLiteral("tax"), tax},
             {QStringLiteral("tax_incl"), taxInclusive ? 1 : 0},
             {QStringLiteral("cashier"), cashier}};
    _insert("sales", sale);
    for (const CartLine& line : lines) {
        const QString productId = line.product.value(QStringLiteral("id")).toString();
        // The price kept is the line's net per unit: quantity 3 with a net of 27 stores 9.
        // returnValue multiplies it by the returned quantity, so it must not be the list price. A
        // quantity of zero falls back to the line price to avoid dividing by zero. Name, cost and
        // tax rate are copied so that later product edits do not alter this sale.
        _insert("sale_items", Row{{QStringLiteral("id"), newId()},
                                  {QStringLiteral("sale_id"), saleId},
                                  {QStringLiteral("product_id"), productId},
                                  {QStringLiteral("name"), line.product.value(QStringLiteral("name")).toString()},
                                  {QStringLiteral("qty"), line.qty},
                                  {QStringLiteral("price"), line.qty > 0 ? line.net() / line.qty : line.price},
                                  {QStringLiteral("cost"), num0(line.product.value(QStringLiteral("purchase_price")))},
                                  {QStringLiteral("tax_rate"), decimalText(lineTaxRate(line.product, defaultRate))},
                                  {QStringLiteral("updated_at"), t},
                                  {QStringLiteral("synced"), 0}});
        _insert("stock_moves", _move(productId, -line.qty, QStringLiteral("sale"), saleId));
    }
    // Only money actually kept is booked, without the change. A sale entirely on credit gets no
    // cash entry.
    if (paid > 0) {
        Row entry = _cashRow(true, QStringLiteral("sale"), paid,
                             QStringLiteral("Invoice %1 (%2)").arg(invoiceNo, paymentMethod), t);
        entry.insert(QStringLiteral("ref_id"), saleId);
        _insert("cash_entries", entry);
    }
    tx.commit();
    _bump();
    // Added after the insert: these two go back to the caller but are not stored.
    sale.insert(QStringLiteral("tendered"), tendered);
    sale.insert(QStringLiteral("change"), tendered > total ? tendered - total : 0.0);
    return sale;
}

// Values q units of a sold line, including its share of the bill discount. With subtotal 100,
// discount 10, price 20 and q 2, gross is 40, the discount share 4 and net 36. At a 10 percent
// rate, exclusive tax is 3.60 and the amount 39.60; inclusive tax is about 3.27 and the amount
// stays 36.
AppDb::ReturnValue AppDb::returnValue(const Row& sale, const Row& item, double q)
{
    const double subtotal = num0(sale.value(QStringLiteral("subtotal")));
    const double discount = num0(sale.value(QStringLiteral("discount")));
    const double gross = q * num0(item.value(QStringLiteral("price")));
    const double disc = subtotal > 0 ? discount * gross / subtotal : 0.0;
    const double net = gross - disc;
    const bool inclusive = num0(sale.value(QStringLiteral("tax_incl"))) == 1.0;
    const QVariant rateText = item.value(QStringLiteral("tax_rate"));
    double tax = 0;
    if (!rateText.isValid() || rateText.isNull()) {
        // Sold before per-line rates were kept: the sale's tax in proportion.
        const double base = subtotal - discount;
        // With a sale tax of 9 on a base of 90, a net of 36 carries 3.60. A base of zero or less
        // gives no tax rather than a division by zero.
        tax = base > 0 ? num0(sale.value(QStringLiteral("tax"))) * net / base : 0.0;
    } else {
        bool ok = false;
        double r = rateText.toString().trimmed().toDouble(&ok);
        // A rate that cannot be parsed counts as 0, so the line is treated as untaxed.
        if (!ok)
            r = 0;
        if (r > 0)
            tax = inclusive ? net - net / (1.0 + r / 100.0) : net * r / 100.0;
    }
    ReturnValue v;
    // Rounding happens only here, on each figure separately, so the steps above work on unrounded
    // values.
    v.amount = roundCents(net + (inclusive ? 0.0 : tax));
    v.disc = roundCents(disc);
    v.priceTotal = roundCents(gross);
    v.tax = roundCents(tax);
    return v;
}

// Lines without returns are missing from the map; callers read them with value(), which gives 0.
// Goods that were not restocked count as returned as well.
QMap<QString, double> AppDb::returnedQty(const QString& saleId)
{
    QMap<QString, double> out;
    const Rows rows = select(QStringLiteral("SELECT sale_item_id AS id, SUM(qty) AS q FROM sale_returns "
                                            "WHERE sale_id = ? GROUP BY sale_item_id"),
                             {saleId});
    for (const Row& r : rows)
        out.insert(r.value(QStringLiteral("id")).toString(), num0(r.value(QStringLiteral("q"))));
    return out;
}

// Records a return line by line and splits its value between lowering what is still owed on the
// sale and paying cash back. Gives nullopt for an unknown sale and throws if the sale was voided
// or a quantity exceeds what is left.
std::optional<Row> AppDb::returnItems(const QString& saleId, const ReturnQuantities& quantities, const QString& note,
                                      bool restock)
{
    Transaction tx(*this);
    // Read inside the write transaction: the figures cannot move under us.
    const std::optional<Row> sale = selectOne(QStringLiteral("SELECT * FROM sales WHERE id = ?"), {saleId});
    if (!sale)
        return std::nullopt;
    if (scalar(QStringLiteral("SELECT COUNT(*) FROM sale_voids WHERE sale_id = ?"), {saleId}).toInt() > 0)
        throw DbError(QStringLiteral("This sale was voided"));
    // Indexed by line id so that ids not belonging to this sale are found missing and skipped in
    // the loop.
    QHash<QString, Row> items;
    for (const Row& item : saleItems(saleId))
        items.insert(item.value(QStringLiteral("id")).toString(), item);
    QMap<QString, double> returned = returnedQty(saleId);
    double returnedAmount =
        num0(scalar(QStringLiteral("SELECT SUM(amount) FROM sale_returns WHERE sale_id = ?"), {saleId}));
    const double paid = num0(sale->value(QStringLiteral("paid")));
    const double total = num0(sale->value(QStringLiteral("total")));
    const QString invoiceNo = sale->value(QStringLiteral("invoice_no")).toString();
    const qint64 t = _now();

    double sumAmount = 0, sumCredit = 0, sumCash = 0;
    for (const auto& [itemId, q] : quantities) {
        auto found = items.constFind(itemId);
        // Written as !(q > 0) so that a NaN quantity is skipped along with zero and negative ones.
        if (found == items.cend() || !(q > 0))
            continue;
        const Row& item = found.value();
        const double left = num0(item.value(QStringLiteral("qty"))) - returned.value(itemId);
        // The tolerance absorbs binary rounding. For 0.3 sold and 0.1 returned twice, left comes
        // out slightly under 0.1, and an exact comparison would refuse the last 0.1.
        if (q > left + kQtyTolerance)
            throw DbError(QStringLiteral("Cannot return more than was sold"));
        // The same line named twice in one return must not exceed what was sold either.
        returned[itemId] += q;

        const ReturnValue v = returnValue(*sale, item, q);
        // Debt is reduced first and only the remainder is paid out. With total 100, paid 60 and a
        // return worth 50, the due amount falls from 40 to 0, so credit is 40 and cash is 10.
        const double dueBefore = std::max(0.0, total - returnedAmount - paid);
        const double dueAfter = std::max(0.0, total - returnedAmount - v.amount - paid);
        const double credit = dueBefore - dueAfter;
        const double cash = v.amount - credit;
        // The next line in the same return must see the debt already lowered by this one, or the
        // same debt would be credited twice.
        returnedAmount += v.amount;

        const QString productId = item.value(QStringLiteral("product_id")).toString();
        const QString name = item.value(QStringLiteral("name")).toString();
        // For each row, amount equals credit_adj plus cash. Goods that are not restocked get a
        // cost_total of 0, as their cost is not recovered.
        _insert("sale_returns",
                Row{{QStringLiteral("id"), newId()},
                    {QStringLiteral("sale_id"), saleId},
                    {QStringLiteral("sale_item_id"), itemId},
                    {QStringLiteral("product_id"), productId},
                    {QStringLiteral("name"), name},
                    {QStringLiteral("qty"), q},
                    {QStringLiteral("amount"), v.amount},
                    {QStringLiteral("tax"), v.tax},
                    {QStringLiteral("disc"), v.disc},
                    {QStringLiteral("price_total"), v.priceTotal},
                    {QStringLiteral("cost_total"), restock ? q * num0(item.value(QStringLiteral("cost"))) : 0.0},
                    {QStringLiteral("credit_adj"), credit},
                    {QStringLiteral("cash"), cash},
                    {QStringLiteral("note"), note},
                    {QStringLiteral("updated_at"), t},
                    {QStringLiteral("synced"), 0}});
        if (restock)
            _insert("stock_moves", _move(productId, q, QStringLiteral("return"), saleId));
        // A return fully absorbed by the debt pays nothing out, so it leaves no cash entry.
        if (isPositiveAmount(cash)) {
            Row entry = _cashRow(false, QStringLiteral("refund"), cash,
                                 QStringLiteral("Return invoice %1: %2 x %3").arg(invoiceNo, name, decimalText(q)), t);
            entry.insert(QStringLiteral("ref_id"), saleId);
            _insert("cash_entries", entry);
        }
        sumAmount += v.amount;
        sumCredit += credit;
        sumCash += cash;
    }
    tx.commit();
    if (!(sumAmount > 0))
        return std::nullopt;
    _bump();
    return Row{{QStringLiteral("amount"), sumAmount},
               {QStringLiteral("credit_adj"), sumCredit},
               {QStringLiteral("cash"), sumCash}};
}

// Cancels a sale by adding rows that offset it; the sale and its lines stay unchanged. Returns
// false when it was already voided and throws when the sale does not exist.
bool AppDb::voidSale(const QString& saleId)
{
    Transaction tx(*this);
    if (scalar(QStringLiteral("SELECT COUNT(*) FROM sale_voids WHERE sale_id = ?"), {saleId}).toInt() > 0)
        return false;
    const std::optional<Row> sale = selectOne(QStringLiteral("SELECT * FROM sales WHERE id = ?"), {saleId});
    if (!sale)
        throw DbError(QStringLiteral("Sale not found"));
    const QMap<QString, double> returned = returnedQty(saleId);
    // Sums the cash column, not amount: the credited part of a return was never paid in, so it
    // must not lower the refund. With 60 paid and 10 already handed back, the void refunds 50.
    const double returnedCash =
        num0(scalar(QStringLiteral("SELECT SUM(cash) FROM sale_returns WHERE sale_id = ?"), {saleId}));
    const double refund = num0(sale->value(QStringLiteral("paid"))) - returnedCash;
    const qint64 t = _now();

    _insert("sale_voids",
            Row{{QStringLiteral("id"), voidId(saleId)},
                {QStringLiteral("sale_id"), saleId},
                {QStringLiteral("note"), QString()},
                {QStringLiteral("updated_at"), t},
                {QStringLiteral("synced"), 0}},
            "OR IGNORE");
    for (const Row& item : saleItems(saleId)) {
        const QString itemId = item.value(QStringLiteral("id")).toString();
        // Only what has not yet come back is restored: 5 sold and 2 returned gives a move of 3. A
        // fully returned line gets no move.
        const double left = num0(item.value(QStringLiteral("qty"))) - returned.value(itemId);
        if (!(left > 0))
            continue;
        Row move = _move(item.value(QStringLiteral("product_id")).toString(), left, QStringLiteral("void"), saleId);
        // Replaces the random id from _move, and has to happen before the insert for "OR IGNORE"
        // to recognise a repeat. The line id as suffix gives each line its own move.
        move.insert(QStringLiteral("id"), voidId(saleId, itemId));
        _insert("stock_moves", move, "OR IGNORE");
    }
    if (isPositiveAmount(refund)) {
        Row entry =
            _cashRow(false, QStringLiteral("refund"), refund,
                     QStringLiteral("Void invoice %1").arg(sale->value(QStringLiteral("invoice_no")).toString()), t);
        // The fixed suffix allows one void refund per sale, however often the void is recorded.
        entry.insert(QStringLiteral("id"), voidId(saleId, QStringLiteral("refund")));
        entry.insert(QStringLiteral("ref_id"), saleId);
        _insert("cash_entries", entry, "OR IGNORE");
    }
    tx.commit();
    _bump();
    return true;
}

Rows AppDb::saleItems(const QString& saleId)
{
    return select(QStringLiteral("SELECT * FROM sale_items WHERE sale_id = ?"), {saleId});
}

Rows AppDb::saleReturns(const QString& saleId)
{
    return select(QStringLiteral("SELECT * FROM sale_returns WHERE sale_id = ? ORDER BY updated_at ASC"), {saleId});
}

// Both ends of the time range are included. Sales without a customer are kept, with a null
// customer_name. repeated counts returns beyond the first for each line: three returns over two
// lines give 1. These computed fields are not in the column list for sales, so _insert would not
// store them.
Rows AppDb::sales(qint64 fromMs, qint64 toMs)
{
    Rows rows = select(
        QStringLiteral(
            "SELECT s.*, c.name AS customer_name, "
            "(SELECT COUNT(*) FROM sale_voids v WHERE v.sale_id = s.id) AS voided, "
            "(SELECT COALESCE(SUM(r.amount), 0) FROM sale_returns r WHERE r.sale_id = s.id) "
            "AS returned, "
            "(SELECT COUNT(*) FROM sale_returns r WHERE r.sale_id = s.id) AS returns, "
            "(SELECT COUNT(*) - COUNT(DISTINCT r.sale_item_id) FROM sale_returns r WHERE r.sale_id = s.id) AS repeated "
            "FROM sales s LEFT JOIN customers c ON c.id = s.customer_id "
            "WHERE s.updated_at BETWEEN ? AND ? ORDER BY s.updated_at DESC"),
        {fromMs, toMs});
    _markUndone(rows);
    return rows;
}

} // namespace tovik
