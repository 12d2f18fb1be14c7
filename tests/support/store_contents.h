#pragma once

#include "core/db/db_util.h"

#include <QMap>

namespace tovik {
class AppDb;
}

namespace tovik::test {

// Every synced table, row by row in id order, without the local "sent" flag: what two
// devices must agree on after a sync.
QMap<QString, Rows> syncedContents(AppDb& db);

} // namespace tovik::test
