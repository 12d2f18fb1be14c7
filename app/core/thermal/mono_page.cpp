#include "core/thermal/mono_page.h"

namespace tovik {

MonoPage monoFromImage(const QImage& image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    MonoPage page;
    page.width = rgba.width();
    page.height = rgba.height();
    const int bpr = page.bytesPerRow();
    page.bits = QByteArray(qsizetype(bpr) * page.height, '\0');
    auto* out = reinterpret_cast<uchar*>(page.bits.data());
    for (int y = 0; y < page.height; ++y) {
        const uchar* px = rgba.constScanLine(y);
        uchar* row = out + qsizetype(y) * bpr;
        for (int x = 0; x < page.width; ++x, px += 4) {
            const double a = px[3] / 255.0;
            const double v = (0.299 * px[0] + 0.587 * px[1] + 0.114 * px[2]) * a + (1.0 - a) * 255.0;
            if (v < 160.0)
                row[x / 8] |= uchar(0x80u >> (x % 8));
        }
    }
    return page;
}

} // namespace tovik
