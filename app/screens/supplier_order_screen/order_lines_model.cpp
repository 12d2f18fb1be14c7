/*
 * Keeps the lines of one supplier order in a list and serves them to a table view as three
 * columns. Lines enter through _add with a prefilled quantity, the view writes ticks and typed
 * text back through setData, and items() turns the ticked lines into order items at the end.
 * Quantities stay text throughout, so a half-typed number remains in its cell and is judged only
 * in items().
 */
#include "screens/supplier_order_screen/order_lines_model.h"

#include "core/format/number_format.h"
#include "core/i18n/translate.h"

#include <cmath>

namespace tovik {

double OrderLinesModel::suggestedQty(double minStock, double stock)
{
    // With a minimum of 5 and 3.5 in stock this gives ceil(6.5) = 7; with both at 0 the result 0
    // is raised to 1.
    return std::max(1.0, std::ceil(2 * minStock - stock));
}

bool OrderLinesModel::_add(const Row& product)
{
    const QString id = product.value(QStringLiteral("id")).toString();
    // The product id decides what counts as a duplicate, so two products with the same name can
    // both be listed.
    for (const _Line& l : m_lines)
        if (l.productId == id)
            return false;
    _Line line;
    line.productId = id;
    line.name = product.value(QStringLiteral("name")).toString();
    line.unit = product.value(QStringLiteral("unit")).toString();
    if (line.unit.isEmpty())
        line.unit = QStringLiteral("pcs");
    line.stock = num0(product.value(QStringLiteral("qty")));
    line.qtyText = qtyText(suggestedQty(num0(product.value(QStringLiteral("min_stock"))), line.stock));
    const int at = int(m_lines.size());
    // The view must hear of the new row before the list grows, and `at` is the index the appended
    // line will get.
    beginInsertRows({}, at, at);
    m_lines << line;
    endInsertRows();
    emit tickedChanged(tickedCount());
    return true;
}

int OrderLinesModel::tickedCount() const
{
    int n = 0;
    for (const _Line& l : m_lines)
        n += l.ticked ? 1 : 0;
    return n;
}

QList<OrderItem> OrderLinesModel::items() const
{
    QList<OrderItem> out;
    for (const _Line& l : m_lines) {
        if (!l.ticked)
            continue;
        bool ok = false;
        const double qty = QString(l.qtyText).remove(u',').trimmed().toDouble(&ok);
        if (ok && qty > 0 && std::isfinite(qty))
            out << OrderItem{l.name, qty, l.unit};
    }
    return out;
}

int OrderLinesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_lines.size()); }

int OrderLinesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant OrderLinesModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const _Line& l = m_lines.at(index.row());
    switch (index.column()) {
    case NameColumn:
        if (role == Qt::DisplayRole)
            return l.name;
        if (role == Qt::CheckStateRole)
            return l.ticked ? Qt::Checked : Qt::Unchecked;
        break;
    case StockColumn:
        if (role == Qt::DisplayRole)
            return tovik::tr(QStringLiteral("In stock: ") + isolate(qtyText(l.stock) + u' ' + l.unit));
        break;
    case QtyColumn:
        if (role == Qt::EditRole)
            return l.qtyText;
        if (role == Qt::DisplayRole)
            return l.unit == QStringLiteral("pcs") ? l.qtyText : QString(isolate(l.qtyText + u' ' + l.unit));
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        break;
    default:
        break;
    }
    return {};
}

bool OrderLinesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    _Line& l = m_lines[index.row()];
    if (index.column() == NameColumn && role == Qt::CheckStateRole) {
        l.ticked = value.toInt() == Qt::Checked;
        // The range reaches to the quantity column because flags() makes that cell editable or not
        // by the tick.
        emit dataChanged(index, this->index(index.row(), QtyColumn));
        emit tickedChanged(tickedCount());
        return true;
    }
    // Refuses text for an unticked line, the same rule that flags() shows to the view.
    if (index.column() == QtyColumn && role == Qt::EditRole && l.ticked) {
        l.qtyText = value.toString();
        emit dataChanged(index, index);
        return true;
    }
    return false;
}

Qt::ItemFlags OrderLinesModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (index.column() == NameColumn)
        f |= Qt::ItemIsUserCheckable;
    if (index.column() == QtyColumn && m_lines.at(index.row()).ticked)
        f |= Qt::ItemIsEditable;
    return f;
}

} // namespace tovik
