/*
 * Reads each synced table in id order into a map keyed by table name, leaving out the "synced"
 * column so that it cannot cause differences.
 */
#include "support/store_contents.h"

#include "core/db/app_db.h"
#include "core/sync/sync_tables.h"

namespace tovik::test {

QMap<QString, Rows> syncedContents(AppDb& db)
{
    QMap<QString, Rows> out;
    for (const SyncTable& t : syncTables()) {
        Rows rows = db.select(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(t.name));
        for (Row& r : rows)
            r.remove(QStringLiteral("synced"));
        out.insert(t.name, rows);
    }
    return out;
}

} // namespace tovik::test
