#pragma once

#include "core/db/db_util.h"

#include <QAbstractListModel>

namespace tovik {

// A day's cash entries, newest first, whoever wrote them: sales, refunds, payments,
// purchases and entries made by hand.
class CashEntryModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { RowRole = Qt::UserRole + 1, SubtitleRole, AmountRole, InRole };

    using QAbstractListModel::QAbstractListModel;

    void setRows(const Rows& rows);
    const Rows& rows() const { return m_rows; }
    // The texts follow the display language: call after a language switch.
    void retranslate();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    Rows m_rows;
};

} // namespace tovik
