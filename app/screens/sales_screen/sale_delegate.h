#pragma once

#include <QStyledItemDelegate>

namespace tovik {

// Paints one sale of the list as a card row: title and subtitle at the start, the total at
// the end, mirrored in right-to-left layouts.
class SaleDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kRowH = 66;
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // Paints the mark of a sale undone on two tills on the title line; answers the room left
    // for the title.
    static QRectF paintUndoneMark(QPainter* p, const QRectF& line, const QStyleOptionViewItem& option, qreal titleW,
                                  bool rtl);
};

} // namespace tovik
