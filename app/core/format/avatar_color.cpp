/*
 * Picks a fixed colour from a name: "AB" sums to 65 + 66 = 131 and 131 % 8 = 3, the fourth entry;
 * an empty name gets the first.
 */
#include "core/format/avatar_color.h"

#include <array>

namespace tovik {

QColor colorFor(const QString& name)
{
    static constexpr std::array<QRgb, 8> kColors = {0xFF6366F1, 0xFF22C55E, 0xFFF97316, 0xFFEC4899,
                                                    0xFF14B8A6, 0xFFA855F7, 0xFF3B82F6, 0xFFEF4444};
    quint64 sum = 0;
    for (const QChar c : name)
        sum += c.unicode();
    return QColor::fromRgba(kColors[sum % kColors.size()]);
}

} // namespace tovik
