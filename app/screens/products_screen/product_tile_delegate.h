#pragma once

#include <QStyledItemDelegate>

namespace tovik {

// A catalogue product as a grid tile (avatar and stock pill, name, price, cost or barcode)
// or a list row (name, barcode with cost and profit, price over the stock pill).
class ProductTileDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kTileW = 230;
    static constexpr int kTileH = 148;
    static constexpr int kGap = 8;
    static constexpr int kRowH = 72;

    using QStyledItemDelegate::QStyledItemDelegate;

    void setGrid(bool grid) { m_grid = grid; }
    bool grid() const { return m_grid; }
    void setTileWidth(int w) { m_tileW = w; }
    void setCurrency(const QString& currency) { m_currency = currency; }
    void setShowCost(bool show) { m_showCost = show; }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Texts a tile or row shows, in the order painted (for tests and accessibility).
    QStringList texts(const QVariantMap& row) const;

private:
    bool m_grid = true;
    int m_tileW = kTileW;
    bool m_showCost = false;
    QString m_currency = QStringLiteral("PKR");
};

// Stock at most the alert level is low (a product at 0 with no alert level is low too).
bool isLowStock(const QVariantMap& row);
// "12 pcs": the stock and the unit, as the pill shows it.
QString stockPillText(const QVariantMap& row);
// The avatar's letter: the name's first character in upper case, "?" for an empty name.
QString avatarLetter(const QString& name);

} // namespace tovik
