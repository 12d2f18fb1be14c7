#pragma once

#include <QByteArray>
#include <QImage>

namespace tovik {

// One page as a one-bit image: rows top to bottom, most significant bit leftmost, set = black.
struct MonoPage {
    int width = 0;
    int height = 0;
    QByteArray bits;

    int bytesPerRow() const { return (width + 7) / 8; }
};

// The fixed threshold over white paper: a dot is black when its luminance, blended over
// white by its alpha, is below 160. No dithering, so thin receipt text stays crisp.
MonoPage monoFromImage(const QImage& image);

} // namespace tovik
