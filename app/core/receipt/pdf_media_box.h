#pragma once

#include <QByteArray>

namespace tovik {

// QPdfWriter rounds page sizes to whole points (80 mm becomes 227 pt instead of 226.77),
// which would make a thermal raster one dot wider than the printer's line. Rewrites the
// width of every page's MediaBox to `widthPt` in place, keeping the byte offsets intact.
// Answers whether every page box was rewritten.
bool setPdfPageWidth(QByteArray& pdf, double widthPt);

} // namespace tovik
