#include "core/db/counted_returns.h"

namespace tovik::returns {

QString countedShare(const QString& r)
{
    // What of the line was still out before this return: the line by its key, the earlier
    // returns of the line by the sale's index, a few rows each.
    const QString left =
        QStringLiteral("(COALESCE((SELECT ci.qty FROM sale_items ci WHERE ci.id = %1.sale_item_id), 1e300) - "
                       "COALESCE((SELECT SUM(ce.qty) FROM sale_returns ce WHERE ce.sale_id = %1.sale_id AND "
                       "ce.sale_item_id = %1.sale_item_id AND (ce.updated_at < %1.updated_at OR "
                       "(ce.updated_at = %1.updated_at AND ce.id < %1.id))), 0))")
            .arg(r);
    // A till never returns more of a line than it believes is out, so a line returned once is
    // within what was sold: only a line with other returns needs the line itself.
    const QString alone = QStringLiteral("NOT EXISTS (SELECT 1 FROM sale_returns co WHERE co.sale_id = %1.sale_id AND "
                                         "co.sale_item_id = %1.sale_item_id AND co.id != %1.id)")
                              .arg(r);
    const QString tol = QString::number(kQtyTolerance, 'g', 17);
    return QStringLiteral("(CASE WHEN NOT (%1.qty > 0) OR %4 OR %2 >= %1.qty - %3 THEN 1.0 WHEN %2 <= %3 THEN 0.0 "
                          "ELSE %2 / %1.qty END)")
        .arg(r, left, tol, alone);
}

double countedShare(double sold, double before, double qty)
{
    const double left = sold - before;
    if (!(qty > 0) || left >= qty - kQtyTolerance)
        return 1.0;
    if (left <= kQtyTolerance)
        return 0.0;
    return left / qty;
}

} // namespace tovik::returns
