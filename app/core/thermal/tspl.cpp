/*
 * Builds the complete command text for one label around the raw bitmap bytes. CLS empties the
 * printer's image buffer before BITMAP fills it, and PRINT comes last to put out one copy.
 */
#include "core/thermal/tspl.h"

#include <QString>

#include <cmath>

namespace tovik {

namespace {

// Whole values go without decimals, others with one: 40 gives "40", 40.5 gives "40.5".
QByteArray mm(double v)
{
    if (v == std::floor(v))
        return QByteArray::number(qint64(v));
    return QByteArray::number(v, 'f', 1);
}

} // namespace

QByteArray tsplLabel(const MonoPage& page, double heightMm, double widthMm)
{
    QByteArray out = "SIZE " + mm(widthMm) + " mm," + mm(heightMm)
                     + " mm\r\nGAP 2 mm,0 mm\r\nDIRECTION 0\r\nCLS\r\n"
                       "BITMAP 0,0,"
                     + QByteArray::number(page.bytesPerRow()) + ',' + QByteArray::number(page.height) + ",0,";
    // TSPL prints a 0 bit as a black dot.
    QByteArray bits = page.bits;
    // The unused bits at the end of a row are 0 in the page, so inverting makes them white as
    // well.
    for (char& b : bits)
        b = char(~uchar(b));
    out += bits;
    out += "\r\nPRINT 1,1\r\n";
    return out;
}

} // namespace tovik
