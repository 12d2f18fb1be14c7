#pragma once

#include "screens/ui/db_view.h"

#include <functional>

namespace tovik {

// A DbView query that reads the store on the report thread instead of the event loop: the
// figures of a large shop take longer than a frame. The query gets a read-only connection to
// the same file, whose clock stands at the moment the run was asked for; the answer comes
// back on the event loop through the run (so stale runs are dropped as usual).
DbView::AsyncQuery offLoop(std::function<QVariant(AppDb&)> query);

// Waits until every query handed to the report thread so far has finished (tests, benchmarks).
void waitForReportThread();

} // namespace tovik
