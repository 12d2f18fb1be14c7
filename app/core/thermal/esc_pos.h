#pragma once

#include "core/thermal/mono_page.h"

#include <QString>

namespace tovik {

// GS v 0 raster bands of at most 128 rows after ESC @; no feed, no cut.
QByteArray escPosLabel(const MonoPage& page);

// The PDF's first page scaled so its width fills `dots` printer dots, then feed and cut.
// Empty bytes and `error` set when the PDF cannot be rasterised.
QByteArray escPosRaster(const QByteArray& pdf, int dots, double pageWidthPt, QString* error = nullptr);

} // namespace tovik
