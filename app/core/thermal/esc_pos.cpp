/*
 * Turns one-bit pages into ESC/POS bytes. escPosRaster scales the PDF so that its first page fits
 * the printer's line, trims surplus dots and adds feed and cut around what escPosLabel produces;
 * escPosLabel encodes a page as it comes, in bands.
 */
#include "core/thermal/esc_pos.h"

#include "core/thermal/raster_mono.h"

namespace tovik {

namespace {
constexpr int kBandRows = 128; // many printers' receive buffers hold no more per command

MonoPage cropWidth(const MonoPage& in, int width)
{
    MonoPage out;
    out.width = width;
    out.height = in.height;
    const int inBpr = in.bytesPerRow(), outBpr = out.bytesPerRow();
    out.bits.reserve(qsizetype(outBpr) * in.height);
    for (int y = 0; y < in.height; ++y)
        out.bits += in.bits.mid(qsizetype(y) * inBpr, outBpr);
    // The last byte may hold dots beyond the new width, and these would still print. For a width
    // of 380 a row has 48 bytes, 4 bits are spare and the mask 0xF0 clears them.
    if (const int spare = outBpr * 8 - width) {
        const char mask = char(0xFF << spare);
        for (int y = 0; y < out.height; ++y)
            out.bits[qsizetype(y) * outBpr + outBpr - 1] &= mask;
    }
    return out;
}

} // namespace

QByteArray escPosLabel(const MonoPage& page)
{
    const int bpr = page.bytesPerRow();
    QByteArray out;
    out.reserve(2 + page.bits.size() + 8 * (page.height / kBandRows + 1));
    out.append("\x1B\x40", 2);
    // The last band takes what is left: 300 rows go out as 128, 128 and 44.
    for (int top = 0; top < page.height; top += kBandRows) {
        const int rows = qMin(kBandRows, page.height - top);
        // Width in bytes and height in rows, each low byte first: 576 dots are 72 bytes, sent as
        // 0x48 0x00.
        const char header[] = {0x1D,           0x76, 0x30, 0x00, char(bpr & 0xFF), char(bpr >> 8), char(rows & 0xFF),
                               char(rows >> 8)};
        out.append(header, sizeof header);
        out.append(page.bits.constData() + qsizetype(top) * bpr, qsizetype(rows) * bpr);
    }
    return out;
}

QByteArray escPosRaster(const QByteArray& pdf, int dots, double pageWidthPt, QString* error)
{
    // Written as a negated comparison so that a NaN width is refused too.
    if (!(pageWidthPt > 0) || dots <= 0) {
        if (error)
            *error = QStringLiteral("Invalid paper width");
        return {};
    }
    // The resolution that makes the page width come out at `dots`: 384 dots over 144 pt give 192
    // dpi.
    const QList<MonoPage> pages = rasterMono(pdf, dots * 72.0 / pageWidthPt, error);
    if (pages.isEmpty())
        return {};
    MonoPage page = pages.first();
    if (page.width > dots) {
        // A page a dot wider than the line (rounded page sizes) would wrap on the printer.
        page = cropWidth(page, dots);
    }
    QByteArray out = escPosLabel(page);
    out.append("\x1B\x64\x04", 3);     // print and feed four lines
    out.append("\x1D\x56\x42\x00", 4); // feed to the cutter and cut
    return out;
}

} // namespace tovik
