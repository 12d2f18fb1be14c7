/*
 * Overwrites the rounded page width in a finished PDF's bytes with an equally long exact one.
 */
#include "core/receipt/pdf_media_box.h"

#include <QString>

#include <cmath>

namespace tovik {

bool setPdfPageWidth(QByteArray& pdf, double widthPt)
{
    // For 226.7717 points, "227.000000 " gives way to "226.771700 "; 99.7 is refused, being one
    // character shorter than "100.000000 ".
    const QByteArray rounded = QByteArray::number(qint64(std::lround(widthPt))) + QByteArray(".000000 ");
    const QByteArray exact = QByteArray::number(widthPt, 'f', 6) + ' ';
    if (exact.size() != rounded.size())
        return false; // the same length keeps the cross-reference table valid
    const QByteArray key = "/MediaBox [0 0 ";
    bool any = false;
    for (qsizetype at = pdf.indexOf(key); at >= 0; at = pdf.indexOf(key, at + 1)) {
        const qsizetype value = at + key.size();
        if (pdf.mid(value, rounded.size()) != rounded)
            return false;
        pdf.replace(value, exact.size(), exact);
        any = true;
    }
    return any;
}

} // namespace tovik
