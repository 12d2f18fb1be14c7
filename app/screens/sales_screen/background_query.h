#pragma once

#include "screens/ui/db_view.h"

namespace tovik {

// A DbView query that runs on a worker thread over a read-only connection to the same store
// file, so a long day or a large shop never holds up the window. The query may only read.
DbView::AsyncQuery inBackground(DbView::Query query);

} // namespace tovik
