#include "core/thermal/mono_page.h"

namespace tovik {

namespace {

// In whole numbers: luminance x 1000 blended over white, against 160 x 1000. Exact, so a
// grey of 160 is never taken for 159.99 by floating-point rounding.
constexpr int kThreshold = 160 * 1000 * 255;

inline bool blackStraight(const uchar* px) // R, G, B, A
{
    const int lum = 299 * px[0] + 587 * px[1] + 114 * px[2];
    return lum * px[3] + (255 - px[3]) * 255 * 1000 < kThreshold;
}

inline bool blackPremultiplied(QRgb p) // colour already multiplied by alpha
{
    const int lum = 299 * qRed(p) + 587 * qGreen(p) + 114 * qBlue(p);
    return (lum + (255 - qAlpha(p)) * 1000) * 255 < kThreshold;
}

} // namespace

MonoPage monoFromImage(const QImage& image)
{
    const bool premultiplied =
        image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_RGB32;
    const QImage src = premultiplied ? image : image.convertToFormat(QImage::Format_RGBA8888);
    const QRgb alphaFill = src.format() == QImage::Format_RGB32 ? 0xFF000000u : 0u;
    MonoPage page;
    page.width = src.width();
    page.height = src.height();
    const int bpr = page.bytesPerRow();
    page.bits = QByteArray(qsizetype(bpr) * page.height, '\0');
    auto* out = reinterpret_cast<uchar*>(page.bits.data());
    for (int y = 0; y < page.height; ++y) {
        uchar* row = out + qsizetype(y) * bpr;
        if (premultiplied) {
            const auto* px = reinterpret_cast<const QRgb*>(src.constScanLine(y));
            for (int x = 0; x < page.width; ++x) {
                const QRgb p = px[x] | alphaFill;
                if (p != 0xFFFFFFFFu && blackPremultiplied(p)) // most of a receipt is white paper
                    row[x / 8] |= uchar(0x80u >> (x % 8));
            }
        } else {
            const uchar* px = src.constScanLine(y);
            for (int x = 0; x < page.width; ++x, px += 4)
                if (blackStraight(px))
                    row[x / 8] |= uchar(0x80u >> (x % 8));
        }
    }
    return page;
}

} // namespace tovik
