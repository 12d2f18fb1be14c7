#include "sync_store.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>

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
    if (changed > 0) {
        m_db.exec(QStringLiteral("UPDATE accounts SET change_seq = ? WHERE id = ?"), {seq, accountId});
        // Dated after every earlier range of the account, even within one millisecond.
        const qint64 previous = m_db.scalar(QStringLiteral("SELECT issued_at FROM sync_positions WHERE account_id = ?"
                                                           " ORDER BY first_seq DESC LIMIT 1"),
                                            {accountId})
                                    .toLongLong();
        m_db.exec(
            QStringLiteral("INSERT INTO sync_positions (account_id, first_seq, last_seq, issued_at)"
                           " VALUES (?, ?, ?, ?)"),
            {accountId, current.toLongLong() + 1, seq, std::max(QDateTime::currentMSecsSinceEpoch(), previous + 1)});
    }
    tx.commit();
    return changed;
}

bool SyncCursor::parse(const QString& text, SyncCursor& out)
{
    out = SyncCursor();
    if (text.isEmpty())
        return true;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < 0 || !text.at(0).isDigit())
        return false;
    if (value < (qint64(1) << kTimeBits)) {
        out.seq = value;
    } else {
        out.seq = value >> kTimeBits;
        out.timeBits = value & ((qint64(1) << kTimeBits) - 1);
    }
    return true;
}

qint64 SyncCursor::encode(qint64 seq, qint64 issuedAt)
{
    return (seq << kTimeBits) | (issuedAt & ((qint64(1) << kTimeBits) - 1));
}

namespace {

struct Range {
    qint64 last = -1;
    qint64 issuedAt = 0;
};

Range rangeOf(ServiceDb& db, qint64 accountId, qint64 seq)
{
    const DbRows rows = db.select(QStringLiteral("SELECT last_seq, issued_at FROM sync_positions"
                                                 " WHERE account_id = ? AND first_seq <= ?"
                                                 " ORDER BY first_seq DESC LIMIT 1"),
                                  {accountId, seq});
    if (rows.isEmpty())
        return {};
    return {rows[0].value(QStringLiteral("last_seq")).toLongLong(),
            rows[0].value(QStringLiteral("issued_at")).toLongLong()};
}

} // namespace

bool SyncStore::known(qint64 accountId, const QList<SyncCursor>& cursors)
{
    const qint64 last = lastPosition(accountId);
    QHash<qint64, qint64> seen; // position -> its range's time, looked up once
    for (const SyncCursor& c : cursors) {
        if (c.seq == 0)
            continue;
        if (c.seq > last)
            return false;
        if (!c.timeBits)
            continue; // an undated cursor can only be checked against the last position
        auto it = seen.constFind(c.seq);
        if (it == seen.cend()) {
            const Range r = rangeOf(m_db, accountId, c.seq);
            it = seen.insert(c.seq, r.last >= c.seq ? SyncCursor::encode(0, r.issuedAt) : -1);
        }
        if (it.value() != *c.timeBits)
            return false;
    }
    return true;
}

qint64 SyncStore::cursorFor(qint64 accountId, qint64 seq)
{
    if (seq == 0)
        return 0;
    const Range r = rangeOf(m_db, accountId, seq);
    return r.last < seq ? seq : SyncCursor::encode(seq, r.issuedAt);
}

qint64 SyncStore::lastPosition(qint64 accountId)
{
    return m_db.scalar(QStringLiteral("SELECT change_seq FROM accounts WHERE id = ?"), {accountId}).toLongLong();
}

DbRows SyncStore::after(qint64 accountId, const QString& table, qint64 since, int limit, const QString& origin)
{
    // One statement, so the rows left out and the ones sent come from the same snapshot and
    // the cursor never passes a row it did not see.
    return m_db.select(
        QStringLiteral("SELECT seq, CASE WHEN origin = ? AND origin != '' THEN NULL ELSE data END AS data"
                       " FROM sync_rows"
                       " WHERE account_id = ? AND tbl = ? AND seq > ? ORDER BY seq LIMIT ?"),
        {origin, accountId, table, since, limit});
}

} // namespace tovik::service
