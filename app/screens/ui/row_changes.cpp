/*
 * Compares two answers row by row and gathers the differing rows into inclusive, ascending ranges.
 */
#include "screens/ui/row_changes.h"

namespace tovik {

std::optional<QList<QPair<int, int>>> changedRowRanges(const Rows& before, const Rows& after)
{
    if (before.size() != after.size())
        return std::nullopt;
    const QString id = QStringLiteral("id");
    QList<QPair<int, int>> ranges;
    for (qsizetype i = 0; i < after.size(); ++i) {
        const QVariant was = before[i].value(id);
        // A row without an id cannot be matched, so it counts as a mismatch even when both sides
        // lack one.
        if (!was.isValid() || was != after[i].value(id))
            return std::nullopt;
        if (before[i] == after[i])
            continue;
        // Neighbours join the open range: changes in rows 2, 3 and 5 give (2,3) and (5,5).
        if (!ranges.isEmpty() && ranges.last().second == i - 1)
            ranges.last().second = int(i);
        else
            ranges.append({int(i), int(i)});
    }
    return ranges;
}

} // namespace tovik
