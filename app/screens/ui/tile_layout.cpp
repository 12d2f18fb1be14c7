#include "screens/ui/tile_layout.h"

#include <QListView>
#include <QScrollBar>
#include <QStyle>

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
    // A wrapping list view lays its rows out as if its vertical scroll bar were always there
    // (so rows do not flip as it comes and goes): count the same width, or the last tile wraps.
    int bounds = view->maximumViewportSize().width();
    if (view->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded) {
        bounds -= view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view->verticalScrollBar());
        if (view->style()->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, view))
            bounds -= 2 * view->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, view);
    }
    const int avail = std::max(1, bounds - spare);
    const int perRow = std::max(1, (avail + maxTileWidth - 1) / maxTileWidth);
    const int width = std::min(maxTileWidth, avail / perRow);
    view->setGridSize(QSize(width, tileHeight));
    return width;
}

} // namespace tovik
