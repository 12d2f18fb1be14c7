#include "screens/products_screen/product_rows_model.h"

#include "screens/ui/row_changes.h"

namespace tovik {

void ProductRowsModel::setRows(const Rows& rows)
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

void ProductRowsModel::touch()
{
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
}

int ProductRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant ProductRowsModel::data(const QModelIndex& index, int role) const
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
    case IdRole:
        return r.value(QStringLiteral("id"));
    default:
        return {};
    }
}

} // namespace tovik
