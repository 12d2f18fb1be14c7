#include "sync_store.h"

namespace tovik::service {

int SyncStore::push(qint64 accountId, const QList<SyncRow>& rows, const QString& origin)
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
    // One statement per row: the conflict clause keeps a newer stored row of a mergeable
    // table and skips an identical one, and only a row that was written uses up a position.
    for (const SyncRow& row : rows) {
        const int written = m_db.exec(
            QStringLiteral("INSERT INTO sync_rows (account_id, tbl, row_id, updated_at, seq, data, origin)"
                           " VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (account_id, tbl, row_id) DO UPDATE SET"
                           " updated_at = excluded.updated_at, seq = excluded.seq, data = excluded.data,"
                           " origin = excluded.origin"
                           " WHERE (? = 0 OR excluded.updated_at >= sync_rows.updated_at)"
                           " AND NOT (excluded.updated_at = sync_rows.updated_at AND excluded.data = sync_rows.data)"),
            {accountId, row.table, row.id, row.updatedAt, seq + 1, row.data, origin, row.mergeable ? 1 : 0});
        if (written > 0) {
            ++seq;
            ++changed;
        }
    }
    if (changed > 0)
        m_db.exec(QStringLiteral("UPDATE accounts SET change_seq = ? WHERE id = ?"), {seq, accountId});
    tx.commit();
    return changed;
}

int SyncStore::after(qint64 accountId, const QString& table, qint64 since, int limit, const QString& origin,
                     const std::function<bool(const StoredRow&)>& each)
{
    // Positions become visible in order (they are given under the account's lock), so the
    // cursor never passes a row this statement did not see. SQLite hands the text over as its
    // bytes, saving two conversions per row.
    const QString data =
        m_db.kind() == ServiceDb::Kind::Sqlite ? QStringLiteral("CAST(data AS BLOB)") : QStringLiteral("data");
    StoredRow row;
    int handed = 0;
    m_db.forEach(QStringLiteral("SELECT seq, CASE WHEN origin = ? AND origin != '' THEN NULL ELSE %1 END AS data"
                                " FROM sync_rows WHERE account_id = ? AND tbl = ? AND seq > ? ORDER BY seq LIMIT ?")
                     .arg(data),
                 {origin, accountId, table, since, limit}, [&](const QSqlQuery& q) {
                     ++handed;
                     row.seq = q.value(0).toLongLong();
                     const QVariant value = q.value(1);
                     row.leftOut = value.isNull();
                     row.data = row.leftOut                               ? QByteArray()
                                : value.typeId() == QMetaType::QByteArray ? value.toByteArray()
                                                                          : value.toString().toUtf8();
                     return each(row);
                 });
    return handed;
}

} // namespace tovik::service
