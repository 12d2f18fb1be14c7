#pragma once

#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace tovik {

// One cash entry as a card row: the direction arrow, the category over the time and note,
// and the signed amount at the end; mirrored in right-to-left layouts.
class CashEntryDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kRowH = 62;
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QPixmap arrow(bool in, const QColor& color, qreal dpr) const;
    mutable QHash<QString, QPixmap> m_icons;
};

} // namespace tovik
