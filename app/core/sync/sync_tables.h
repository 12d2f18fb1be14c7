#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tovik {

// One table that travels between the devices of an account, with the columns sent and
// received besides "id" and "updated_at".
struct SyncTable {
    QString name;
    QStringList columns;
    // A pulled row never overwrites a newer local row of a mergeable table; in the others
    // (rows that are written once) the pulled row always wins.
    bool mergeable = false;
};

// The synced tables in their fixed order.
const QList<SyncTable>& syncTables();
const SyncTable* findSyncTable(const QString& name);

} // namespace tovik
