#pragma once

#include "core/db/db_util.h"

#include <QList>
#include <QPair>

#include <optional>

namespace tovik {

// What a list model must announce when its rows are replaced by a newer answer of the same
// query: when both hold the same rows (by "id") in the same order, the ranges of rows whose
// values differ (often none: a sale only moves the stock of a few products); otherwise
// nothing, and the model resets. A reset repaints the whole view, a changed row only itself.
std::optional<QList<QPair<int, int>>> changedRowRanges(const Rows& before, const Rows& after);

} // namespace tovik
