#include "screens/ui/tile_layout.h"

#include <QListView>

#include <algorithm>

namespace tovik {

int layoutTiles(QListView* view, bool grid, int maxTileWidth, int tileHeight, int spare)
{
    view->setSpacing(0);
    if (!grid) {
        view->setViewMode(QListView::ListMode);
        view->setFlow(QListView::TopToBottom);
        view->setWrapping(false);
        view->setGridSize(QSize());
        return 0;
    }
    view->setViewMode(QListView::IconMode);
    view->setFlow(QListView::LeftToRight);
    view->setWrapping(true);
    view->setResizeMode(QListView::Adjust);
    view->setMovement(QListView::Static);
    const int avail = std::max(1, view->viewport()->width() - spare);
    const int perRow = std::max(1, (avail + maxTileWidth - 1) / maxTileWidth);
    const int width = std::min(maxTileWidth, avail / perRow);
    view->setGridSize(QSize(width, tileHeight));
    return width;
}

} // namespace tovik
