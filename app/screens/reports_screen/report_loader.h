#pragma once

#include "screens/ui/db_view.h"

#include <functional>

namespace tovik {

// A DbView query that reads the store on the store's worker thread instead of the event loop:
// the figures of a large shop take longer than a frame. The answer comes back on the event
// loop through the run, so stale runs are dropped as usual.
DbView::AsyncQuery offLoop(std::function<QVariant(AppDb&)> query);

// Waits until the store's worker has answered everything posted to it so far (tests,
// benchmarks); the answers have been handed to their views when this returns.
void waitForStoreWork(AppDb& db);

} // namespace tovik
