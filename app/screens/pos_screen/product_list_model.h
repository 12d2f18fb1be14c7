#pragma once

#include "core/db/db_util.h"

#include <QAbstractListModel>

namespace tovik {

// The products of the sell screen's current search, as rows of the store.
class ProductListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { RowRole = Qt::UserRole + 1, PriceRole, StockRole };

    using QAbstractListModel::QAbstractListModel;

    void setRows(const Rows& rows);
    const Rows& rows() const { return m_rows; }
    Row rowAt(int i) const { return m_rows.value(i); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    Rows m_rows;
};

} // namespace tovik
