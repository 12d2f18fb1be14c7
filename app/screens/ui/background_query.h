#pragma once

#include "screens/ui/db_view.h"

namespace tovik {

// Runs a store query on a worker thread over a read-only connection of its own, and hands
// the value to the view on the user-interface thread: a list that grows with the shop never
// holds up the event loop.
DbView::AsyncQuery inBackground(DbView::Query query);

// One read of the store at `path` on a worker thread; `done` runs on the user-interface
// thread with the value, or not at all when `receiver` is gone or the read failed (then
// `failed`, when given, runs with the reason).
void readInBackground(const QString& path, QObject* receiver, DbView::Query query,
                      std::function<void(const QVariant&)> done, std::function<void(const QString&)> failed = {});

} // namespace tovik
