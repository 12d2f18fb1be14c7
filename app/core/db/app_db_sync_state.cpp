/*
 * Keeps named text values in sync_state and flags rows of the synced tables for sending again.
 * Reading returns the whole table as one hash, while writing touches just the names it is given.
 * The two writes that take several statements commit after the last one.
 */
#include "core/db/app_db.h"

#include "core/sync/sync_tables.h"

#include <QSqlError>
#include <QSqlQuery>

namespace tovik {

QHash<QString, QString> AppDb::syncState()
{
    QHash<QString, QString> out;
    for (const Row& row : select(QStringLiteral("SELECT name, value FROM sync_state")))
        out.insert(row.value(QStringLiteral("name")).toString(), row.value(QStringLiteral("value")).toString());
    return out;
}

void AppDb::setSyncState(const QHash<QString, QString>& values)
{
    if (values.isEmpty())
        return;
    Transaction tx(*this);
    QSqlQuery put(m_db);
    QSqlQuery drop(m_db);
    if (!put.prepare(QStringLiteral("INSERT INTO sync_state (name, value) VALUES (?, ?) "
                                    "ON CONFLICT(name) DO UPDATE SET value = excluded.value"))
        || !drop.prepare(QStringLiteral("DELETE FROM sync_state WHERE name = ?")))
        throw DbError(put.lastError().text() + drop.lastError().text());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // An empty value deletes its name: {a: "1", b: ""} upserts a and removes b.
        QSqlQuery& q = it.value().isEmpty() ? drop : put;
        q.bindValue(0, it.key());
        if (!it.value().isEmpty())
            q.bindValue(1, it.value());
        if (!q.exec())
            throw DbError(q.lastError().text());
    }
    tx.commit();
}

void AppDb::clearSyncState() { exec(QStringLiteral("DELETE FROM sync_state")); }

// Rows already at 0 are skipped, and the statement leaves updated_at alone, so resent rows keep
// their edit times.
void AppDb::markAllUnsent()
{
    Transaction tx(*this);
    // Table names come from the fixed list of synced tables.
    for (const SyncTable& t : syncTables())
        exec(QStringLiteral("UPDATE %1 SET synced = 0 WHERE synced != 0").arg(t.name));
    tx.commit();
}

} // namespace tovik
