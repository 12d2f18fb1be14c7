/*
 * Counts code points, not QString's UTF-16 units, and derives the number of SMS segments from
 * them.
 */
#include "sms_parts.h"

#include <QList>

namespace tovik::service {

qsizetype smsLength(const QString& text) { return text.toUcs4().size(); }

int smsParts(const QString& text)
{
    const QList<uint> points = text.toUcs4();
    if (points.isEmpty())
        return 1;
    bool unicode = false;
    for (uint c : points)
        unicode = unicode || c > 127;
    const qsizetype n = points.size();
    const qsizetype single = unicode ? 70 : 160;
    const qsizetype part = unicode ? 67 : 153;
    if (n <= single)
        return 1;
    // Rounds up: 161 plain characters give (161 + 152) / 153 = 2 parts.
    return int((n + part - 1) / part);
}

} // namespace tovik::service
