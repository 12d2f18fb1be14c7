#pragma once

#include "core/db/db_util.h"

#include <QAbstractListModel>

namespace tovik {

// Products as rows of the store, for the catalogue and label lists.
class ProductRowsModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { RowRole = Qt::UserRole + 1, IdRole };

    using QAbstractListModel::QAbstractListModel;

    void setRows(const Rows& rows);
    const Rows& rows() const { return m_rows; }
    Row rowAt(int i) const { return m_rows.value(i); }
    // Repaints the rows without changing them (a count or a setting changed).
    void touch();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    Rows m_rows;
};

} // namespace tovik
