#include "screens/pos_screen/product_list_model.h"

#include "screens/ui/row_changes.h"

namespace tovik {

void ProductListModel::setRows(const Rows& rows)
{
    // The same products again (a sale moved some stock, a sync brought an unrelated row):
    // only what differs is repainted, and the view keeps its place.
    if (const auto ranges = changedRowRanges(m_rows, rows)) {
        m_rows = rows;
        for (const auto& [first, last] : *ranges)
            emit dataChanged(index(first), index(last));
        return;
    }
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int ProductListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant ProductListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& r = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return r.value(QStringLiteral("name"));
    case RowRole:
        return r;
    case PriceRole:
        return num0(r.value(QStringLiteral("sale_price")));
    case StockRole:
        return num0(r.value(QStringLiteral("qty")));
    default:
        return {};
    }
}

} // namespace tovik
