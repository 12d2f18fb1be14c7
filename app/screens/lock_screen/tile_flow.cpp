#include "screens/lock_screen/tile_flow.h"

#include <algorithm>

namespace tovik {

TileFlow::TileFlow(int spacing, QWidget* parent) : QWidget(parent), m_spacing(spacing)
{
    QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
    p.setHeightForWidth(true);
    setSizePolicy(p);
}

void TileFlow::addTile(QWidget* tile)
{
    tile->setParent(this);
    m_tiles.append(tile);
    updateGeometry();
}

int TileFlow::place(int width, bool apply) const
{
    // Rows are filled in order, then each is centred; in Urdu the first tile is on the right.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int y = 0;
    int i = 0;
    while (i < m_tiles.size()) {
        int rowWidth = 0, rowHeight = 0, j = i;
        while (j < m_tiles.size()) {
            const QSize s = m_tiles[j]->sizeHint();
            const int next = rowWidth + (j > i ? m_spacing : 0) + s.width();
            if (j > i && next > width)
                break;
            rowWidth = next;
            rowHeight = std::max(rowHeight, s.height());
            ++j;
        }
        if (apply) {
            int x = (width - rowWidth) / 2;
            for (int k = i; k < j; ++k) {
                const QSize s = m_tiles[k]->sizeHint();
                const int left = rtl ? width - x - s.width() : x;
                m_tiles[k]->setGeometry(left, y, s.width(), s.height());
                x += s.width() + m_spacing;
            }
        }
        y += rowHeight + m_spacing;
        i = j;
    }
    return std::max(0, y - m_spacing);
}

int TileFlow::heightForWidth(int width) const { return place(width, false); }

QSize TileFlow::sizeHint() const { return {4 * 150 + 3 * m_spacing, heightForWidth(4 * 150 + 3 * m_spacing)}; }

QSize TileFlow::minimumSizeHint() const
{
    // As tall as the rows need at the current width; a one-column minimum would make the
    // page scroll for nothing.
    return {150, heightForWidth(width() > 150 ? width() : sizeHint().width())};
}

void TileFlow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place(width(), true);
}

} // namespace tovik
