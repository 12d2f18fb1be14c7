#pragma once

#include "screens/ui/db_view.h"

namespace tovik {

// A DbView query that runs on the store's worker thread (its own connection to the same file),
// so a long day or a large shop never holds up the window.
DbView::AsyncQuery inBackground(DbView::Query query);

} // namespace tovik
