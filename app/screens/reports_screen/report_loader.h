#pragma once

#include "screens/ui/db_view.h"

#include <functional>

namespace tovik {

// Waits until the store's worker has answered everything posted to it so far (tests,
// benchmarks); the answers have been handed to their views when this returns.
void waitForStoreWork(AppDb& db);

} // namespace tovik
