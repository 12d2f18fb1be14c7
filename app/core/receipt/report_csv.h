#pragma once

#include "core/db/db_util.h"

namespace tovik {

// The report summary as CSV text, for the clipboard and for a saved file:
//   Period,<label> / Bills / Sales / Gross profit / Expenses / Net profit, an empty line,
//   Product,Qty,Revenue,Profit and one line per top product (its name quoted).
// Numbers are plain decimals as stored (a real keeps its fraction: 17 -> 17.0); every line
// ends with a line feed.
QString reportCsv(const QString& periodLabel, const Row& report);

// One quoted CSV field. A name that a spreadsheet would run as a formula (it starts with
// = + - @ or a tab or carriage return) gets a leading apostrophe, so it is shown, not run.
QString csvField(const QString& text);

} // namespace tovik
