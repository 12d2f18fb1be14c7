// Customers, suppliers, their balances, ledgers and payments; staff rows.
#include "core/db/app_db.h"

#include "core/format/money_tolerance.h"

#include <QSqlQuery>

#include <algorithm>

namespace tovik {
namespace {

// Works out what customers owe the store and what the store owes suppliers from sales, purchases,
// returns and cash entries each time they are read. Payments are cash entries tied to a party by
// id and told apart by category, so the category strings written here must match those in the
// balance and ledger queries. A purchase writes its own row, a stock move and any cash paid in one
// transaction.
QString pattern(const QString& search) { return QStringLiteral("%") + search.trimmed() + QStringLiteral("%"); }

// A null that still has the string type, bound as SQL NULL rather than as an empty string.
QVariant nullText() { return QVariant(QMetaType(QMetaType::QString)); }

} // namespace

// Balance: owed on unvoided sales (after credit taken off by returns) minus payments received.
// Each sum is one grouped pass over a covering index, put beside the listed rows: what credit
// sales left open (a sale with total = paid adds nothing, so the partial index of credit sales
// serves it), less what voided credit sales and returns took off, less payments.
Rows AppDb::customers(const QString& search)
{
    Rows rows = select(QStringLiteral("SELECT c.* FROM customers c WHERE c.deleted = 0 AND (c.name LIKE ? OR "
                                      "c.phone LIKE ?) ORDER BY c.name COLLATE NOCASE"),
                       {pattern(search), pattern(search)});
    if (rows.isEmpty())
        return rows;
    // A search lists few customers: their sums are looked up by id instead of over everyone.
    QVariantList only;
    // With a blank search the list stays empty, which restricted() takes to mean no filter and
    // add() binds as no values.
    if (!search.trimmed().isEmpty())
        for (const Row& r : rows)
            only << r.value(QStringLiteral("id"));
    // The ids fill the placeholders made here, one each: three customers found give three values
    // in the IN list. Each query passed to add() may therefore use the restriction only once and
    // hold no other placeholder.
    auto restricted = [&](const char* column) {
        return only.isEmpty() ? QString()
                              : QStringLiteral(" AND %1 IN (%2)").arg(QLatin1String(column), placeholders(only.size()));
    };
    QHash<QString, double> balance;
    balance.reserve(rows.size());
    // Thousands of (id, sum) pairs: read straight off the query rather than as rows.
    auto add = [&](const QString& sql, double sign) {
        // Adds one signed part to each customer's running sum. A sale of 500 with 200 paid gives
        // +300, a return taking 50 off the credit gives -50 and a payment of 100 gives -100,
        // leaving a balance of 150.
        QSqlQuery q = prepared(sql, only);
        while (q.next())
            balance[q.value(0).toString()] += sign * num0(q.value(1));
    };
    // The indexes named here come after the open on an older file; until then plain plans.
    const QString credit = indexedBy("ix_sales_credit"), creditId = indexedBy("ix_sales_credit_id");
    add(QStringLiteral("SELECT customer_id AS k, SUM(total - paid) AS v FROM sales %2 "
                       "WHERE customer_id > '' AND total != paid%1 GROUP BY customer_id")
            .arg(restricted("customer_id"), credit),
        1);
    // Takes back the open credit that the first pass counted for voided sales. DISTINCT matters
    // because a sale can have more than one void row and must come off once. CROSS JOIN makes
    // SQLite start from the voids and look up their sales.
    add(QStringLiteral("SELECT s.customer_id AS k, SUM(s.total - s.paid) AS v FROM (SELECT DISTINCT sale_id FROM "
                       "sale_voids) v CROSS JOIN sales s %2 ON s.id = v.sale_id "
                       "WHERE s.customer_id > '' AND s.total != s.paid%1 GROUP BY s.customer_id")
            .arg(restricted("s.customer_id"), creditId),
        -1);
    // Returns on voided sales are left out, since the pass above already removed the whole credit.
    // With 300 open, 50 returned and then a void, the sum is 300 - 300 = 0; counting the return
    // too would give -50.
    add(QStringLiteral("SELECT s.customer_id AS k, SUM(r.credit_adj) AS v FROM sale_returns r CROSS JOIN sales s "
                       "%2 ON s.id = r.sale_id WHERE r.credit_adj != 0 AND "
                       "s.customer_id > '' AND s.total != s.paid%1 AND NOT EXISTS (SELECT 1 FROM sale_voids v "
                       "WHERE v.sale_id = s.id) GROUP BY s.customer_id")
            .arg(restricted("s.customer_id"), creditId),
        -1);
    add(QStringLiteral("SELECT customer_id AS k, SUM(amount) AS v FROM cash_entries %2 "
                       "WHERE customer_id > '' AND category = 'credit_received'%1 GROUP BY customer_id")
            .arg(restricted("customer_id"), indexedBy("ix_cash_customer")),
        -1);
    // A customer without open sales or payments has no entry in the hash and gets 0. Sums of
    // customers not listed, such as deleted ones, are simply not read.
    for (Row& r : rows)
        r.insert(QStringLiteral("balance"), balance.value(r.value(QStringLiteral("id")).toString()));
    return rows;
}

QString AppDb::saveCustomer(const Row& row) { return _saveParty("customers", row); }

void AppDb::deleteCustomer(const QString& id) { _softDelete("customers", id); }

Rows AppDb::customerLedger(const QString& customerId)
{
    // The first SELECT names the columns for the whole union, so ORDER BY ts sorts sales, payments
    // and returns together, newest first. Sales within the tolerance or paid above their total
    // have no line, though customers() still counts their difference, so the lines need not add up
    // exactly to the balance.
    return select(
        QStringLiteral(
            "SELECT s.updated_at AS ts, 'Sale ' || s.invoice_no AS label, s.total - s.paid AS due, "
            "0.0 AS received FROM sales s WHERE s.customer_id = ? AND s.total != s.paid AND s.total - s.paid > ? "
            "AND NOT EXISTS (SELECT 1 FROM sale_voids v WHERE v.sale_id = s.id) "
            "UNION ALL "
            "SELECT e.updated_at, 'Payment received', 0.0, e.amount FROM cash_entries e "
            "WHERE e.customer_id = ? AND e.category = 'credit_received' "
            "UNION ALL "
            "SELECT r.updated_at, 'Return ' || r.name || ' (' || s.invoice_no || ')', 0.0, r.credit_adj "
            "FROM sale_returns r JOIN sales s ON s.id = r.sale_id WHERE s.customer_id = ? AND r.credit_adj > 0 "
            "AND NOT EXISTS (SELECT 1 FROM sale_voids v WHERE v.sale_id = s.id) "
            "ORDER BY ts DESC"),
        // What is left owed within the money tolerance was paid in full.
        {customerId, kMoneyTolerance + kMoneySliver, customerId, customerId});
}

void AppDb::receivePayment(const QString& customerId, double amount)
{
    // The category is what customers() and customerLedger() filter on; the payment is set against
    // the customer's balance as a whole and not against one sale.
    Row entry = _cashRow(true, QStringLiteral("credit_received"), amount, QString(), _now());
    entry.insert(QStringLiteral("customer_id"), customerId);
    _insert("cash_entries", entry);
    _bump();
}

Rows AppDb::suppliers(const QString& search)
{
    // Cash paid at the time of purchase is already in p.paid, so only 'supplier_payment' entries
    // come off here. A purchase of 50 with 20 paid leaves 30 owed, and its 'purchase' cash entry
    // of 20 is not subtracted again.
    return select(QStringLiteral("SELECT u.*, COALESCE((SELECT SUM(p.total - p.paid) FROM purchases p "
                                 "WHERE p.supplier_id = u.id), 0) - COALESCE((SELECT SUM(e.amount) FROM cash_entries e "
                                 "WHERE e.supplier_id = u.id AND e.category = 'supplier_payment'), 0) AS balance "
                                 "FROM suppliers u WHERE u.deleted = 0 AND (u.name LIKE ? OR u.phone LIKE ?) "
                                 "ORDER BY u.name COLLATE NOCASE"),
                  {pattern(search), pattern(search)});
}

QString AppDb::saveSupplier(const Row& row) { return _saveParty("suppliers", row); }

void AppDb::deleteSupplier(const QString& id) { _softDelete("suppliers", id); }

Rows AppDb::supplierLedger(const QString& supplierId)
{
    // Only purchases with something left to pay get a line, and the inner join needs the product's
    // row to exist for its name.
    return select(QStringLiteral("SELECT p.updated_at AS ts, 'Purchase: ' || pr.name || ' x ' || CAST(p.qty AS TEXT) "
                                 "AS label, p.total - p.paid AS owed, 0.0 AS paid_out FROM purchases p "
                                 "JOIN products pr ON pr.id = p.product_id WHERE p.supplier_id = ? "
                                 "AND p.total > p.paid "
                                 "UNION ALL "
                                 "SELECT e.updated_at, 'Payment made', 0.0, e.amount FROM cash_entries e "
                                 "WHERE e.supplier_id = ? AND e.category = 'supplier_payment' "
                                 "ORDER BY ts DESC"),
                  {supplierId, supplierId});
}

void AppDb::paySupplier(const QString& supplierId, const QString& note, double amount)
{
    // This category, unlike the 'purchase' one written by addPurchase, lowers the supplier's
    // balance.
    Row entry = _cashRow(false, QStringLiteral("supplier_payment"), amount, note, _now());
    entry.insert(QStringLiteral("supplier_id"), supplierId);
    _insert("cash_entries", entry);
    _bump();
}

QString AppDb::saveStaff(const Row& row) { return _saveParty("staff", row); }

void AppDb::deleteStaff(const QString& id) { _softDelete("staff", id, true); }

void AppDb::addPurchase(const QString& note, std::optional<double> paid, const QString& productId,
                        const QString& supplierId, double cost, double qty)
{
    // One time is shared by the purchase and its cash entry, so both fall in the same period of a
    // report.
    const qint64 t = _now();
    const QString purchaseId = newId();
    const double total = qty * cost;
    // No amount given means paid in full. For a total of 50, a payment of 80 is cut to 50 and -5
    // becomes 0. The inner max keeps the upper bound from falling below the lower one, which
    // std::clamp requires.
    const double paidNow = std::clamp(paid.value_or(total), 0.0, std::max(0.0, total));
    // A purchase without a supplier stores NULL, so it matches no supplier's balance and
    // purchaseHistory() shows it with an empty supplier.
    const QVariant supplier = supplierId.isEmpty() ? nullText() : QVariant(supplierId);
    Transaction tx(*this);
    _insert("purchases", Row{{QStringLiteral("id"), purchaseId},
                             {QStringLiteral("supplier_id"), supplier},
                             {QStringLiteral("product_id"), productId},
                             {QStringLiteral("qty"), qty},
                             {QStringLiteral("cost"), cost},
                             {QStringLiteral("total"), total},
                             {QStringLiteral("paid"), paidNow},
                             {QStringLiteral("note"), note},
                             {QStringLiteral("updated_at"), t},
                             {QStringLiteral("synced"), 0}});
    _insert("stock_moves", _move(productId, qty, QStringLiteral("purchase"), purchaseId));
    // The latest cost replaces the product's purchase price, with no averaging. A product id
    // without a row skips this step, while the purchase and its stock move are still written.
    if (selectOne(QStringLiteral("SELECT 1 FROM products WHERE id = ?"), {productId}))
        _writeMergeable("products", {{QStringLiteral("id"), productId}, {QStringLiteral("purchase_price"), cost}});
    // A purchase wholly on credit moves no cash, so it writes no cash entry; otherwise ref_id ties
    // the entry to the purchase.
    if (paidNow > 0) {
        Row entry = _cashRow(false, QStringLiteral("purchase"), paidNow,
                             note.isEmpty() ? QStringLiteral("Stock purchase") : note, t);
        entry.insert(QStringLiteral("supplier_id"), supplier);
        entry.insert(QStringLiteral("ref_id"), purchaseId);
        _insert("cash_entries", entry);
    }
    // The commit comes before _bump(), so the change is counted only once all the rows are stored.
    tx.commit();
    _bump();
}

Rows AppDb::purchaseHistory()
{
    // The left join keeps purchases made without a supplier; only the newest 200 are returned.
    return select(QStringLiteral("SELECT p.updated_at, p.qty, p.cost, p.total, p.paid, pr.name, pr.unit, "
                                 "u.name AS supplier FROM purchases p JOIN products pr ON pr.id = p.product_id "
                                 "LEFT JOIN suppliers u ON u.id = p.supplier_id "
                                 "ORDER BY p.updated_at DESC LIMIT 200"));
}

} // namespace tovik
