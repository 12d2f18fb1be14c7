#include "sync_store.h"

namespace tovik::service {

int SyncStore::push(qint64 accountId, const QList<SyncRow>& rows)
{
    ServiceDb::Transaction tx(m_db);
    // SQLite's write lock is already held; PostgreSQL needs the account row locked.
    const QString lockSql = m_db.kind() == ServiceDb::Kind::Postgres
                                ? QStringLiteral("SELECT change_seq FROM accounts WHERE id = ? FOR UPDATE")
                                : QStringLiteral("SELECT change_seq FROM accounts WHERE id = ?");
    const QVariant current = m_db.scalar(lockSql, {accountId});
    if (!current.isValid())
        throw DbFailure("the account is gone");
    qint64 seq = current.toLongLong();
    int changed = 0;
    for (const SyncRow& row : rows) {
        const auto stored = m_db.selectOne(
            QStringLiteral("SELECT updated_at, data FROM sync_rows WHERE account_id = ? AND tbl = ? AND row_id = ?"),
            {accountId, row.table, row.id});
        if (stored) {
            const qint64 storedAt = stored->value(QStringLiteral("updated_at")).toLongLong();
            if (row.mergeable && row.updatedAt < storedAt)
                continue;
            if (row.updatedAt == storedAt && stored->value(QStringLiteral("data")).toString() == row.data)
                continue;
        }
        ++seq;
        ++changed;
        m_db.exec(QStringLiteral("INSERT INTO sync_rows (account_id, tbl, row_id, updated_at, seq, data)"
                                 " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (account_id, tbl, row_id) DO UPDATE SET"
                                 " updated_at = excluded.updated_at, seq = excluded.seq, data = excluded.data"),
                  {accountId, row.table, row.id, row.updatedAt, seq, row.data});
    }
    if (changed > 0)
        m_db.exec(QStringLiteral("UPDATE accounts SET change_seq = ? WHERE id = ?"), {seq, accountId});
    tx.commit();
    return changed;
}

DbRows SyncStore::after(qint64 accountId, const QString& table, qint64 since, int limit)
{
    return m_db.select(QStringLiteral("SELECT seq, data FROM sync_rows WHERE account_id = ? AND tbl = ? AND seq > ?"
                                      " ORDER BY seq LIMIT ?"),
                       {accountId, table, since, limit});
}

} // namespace tovik::service
