// Reading back past sales and days: a sale by its invoice number, a day's cash by category.
#include "core/db/app_db.h"

namespace tovik {

std::optional<Row> AppDb::saleByInvoice(const QString& invoiceNo)
{
    // Numbers are printed in upper case; a typed one may not be.
    const QString wanted = invoiceNo.trimmed().toUpper();
    if (wanted.isEmpty())
        return std::nullopt;
    std::optional<Row> sale = selectOne(
        QStringLiteral(
            "SELECT s.*, c.name AS customer_name, "
            "(SELECT COUNT(*) FROM sale_voids v WHERE v.sale_id = s.id) AS voided, "
            "(SELECT COALESCE(SUM(r.amount), 0) FROM sale_returns r WHERE r.sale_id = s.id) "
            "AS returned, "
            "(SELECT COUNT(*) FROM sale_returns r WHERE r.sale_id = s.id) AS returns, "
            "(SELECT COUNT(*) - COUNT(DISTINCT r.sale_item_id) FROM sale_returns r WHERE r.sale_id = s.id) AS repeated "
            "FROM sales s LEFT JOIN customers c ON c.id = s.customer_id "
            "WHERE s.invoice_no = ? ORDER BY s.updated_at DESC LIMIT 1"),
        {wanted});
    if (sale) {
        Rows one{*sale};
        _markUndone(one);
        sale = one.first();
    }
    return sale;
}

Rows AppDb::cashByCategory(qint64 fromMs, qint64 toMs)
{
    return select(QStringLiteral("SELECT type, category, SUM(amount) AS amount, COUNT(*) AS entries "
                                 "FROM cash_entries WHERE updated_at BETWEEN ? AND ? "
                                 "GROUP BY type, category ORDER BY type, SUM(amount) DESC"),
                  {fromMs, toMs});
}

} // namespace tovik
