#pragma once

#include "core/db/db_util.h"
#include "core/sms_text/sms_text.h"

#include <QAbstractTableModel>

namespace tovik {

// One product of a supplier order.
struct _Line {
    QString productId;
    QString name;
    QString unit;
    double stock = 0;
    QString qtyText; // as typed
    bool ticked = true;
};

// The lines of a supplier order: a tick and name, the stock, and the quantity to order,
// editable while ticked.
class OrderLinesModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { NameColumn, StockColumn, QtyColumn, ColumnCount };
    using QAbstractTableModel::QAbstractTableModel;

    // Suggested quantity: enough to reach twice the minimum, at least 1.
    static double suggestedQty(double minStock, double stock);

    // Appends a ticked line for the product; false when it is listed already.
    bool _add(const Row& product);
    const QList<_Line>& lines() const { return m_lines; }
    int tickedCount() const;
    // Ticked lines whose quantity reads as a number above 0.
    QList<OrderItem> items() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void tickedChanged(int count);

private:
    QList<_Line> m_lines;
};

} // namespace tovik
