#pragma once

class QListView;

namespace tovik {

// Puts a list view in grid mode (tiles at most `maxTileWidth` wide sharing each row evenly,
// `spare` pixels kept free so the last tile never wraps) or in list mode. Answers the tile
// width in grid mode, 0 in list mode.
int layoutTiles(QListView* view, bool grid, int maxTileWidth, int tileHeight, int spare);

} // namespace tovik
