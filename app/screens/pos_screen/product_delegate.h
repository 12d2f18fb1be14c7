#pragma once

#include <QCache>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace tovik {

// Paints a product of the sell screen as a grid tile (avatar, name, price, stock) or as a
// list row, straight from the model, so thousands of products cost no widgets.
class ProductDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kTileW = 200;
    static constexpr int kTileH = 124;
    static constexpr int kGap = 8;
    static constexpr int kRowH = 64;

    using QStyledItemDelegate::QStyledItemDelegate;

    void setGrid(bool grid) { m_grid = grid; }
    bool grid() const { return m_grid; }
    void setCurrency(const QString& currency) { m_currency = currency; }
    QString currency() const { return m_currency; }
    void setTileWidth(int w) { m_tileW = w; }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintTile(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    QPixmap icon(const QString& name, const QColor& color, int size, qreal dpr) const;
    void paintAvatar(QPainter* p, const QRectF& box, const QString& name, const QColor& color) const;

    bool m_grid = true;
    int m_tileW = kTileW;
    QString m_currency = QStringLiteral("PKR");
    mutable QHash<QString, QPixmap> m_icons;
    // Drawn avatars by letter, colour, size and font; a catalogue of many scripts may fill
    // it, so it starts again past this many.
    static constexpr int kAvatarCacheMax = 1024;
    mutable QHash<QString, QPixmap> m_avatars;
    // Drawn tiles by everything they show: a repaint (a message over the grid, a sale that
    // moved another product's stock) costs a copy per tile instead of laying out its texts.
    // The cost is in KiB; a few screens full of tiles.
    static constexpr int kTileCacheKiB = 24 * 1024;
    mutable QCache<QString, QPixmap> m_tiles{kTileCacheKiB};
};

} // namespace tovik
