#include "sync_store.h"

#include "core/sync/row_merge.h"

#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace tovik::service {

int SyncStore::push(qint64 accountId, const QList<SyncRow>& rows, const QString& origin, qint64* lastSeq)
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
    // Statements are prepared once per connection (ServiceDb keeps them); a new row costs one
    // insert whatever its table.
    for (const SyncRow& row : rows) {
        if (row.mergeable) {
            if (_pushMergeable(accountId, row, origin, seq + 1)) {
                ++seq;
                ++changed;
            }
            continue;
        }
        // Rows written once: the newer (or same-time but different) one is kept, and only a
        // row that was written uses up a position.
        const int written =
            m_db.exec(QStringLiteral(
                          "INSERT INTO sync_rows (account_id, tbl, row_id, updated_at, seq, data, origin)"
                          " VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (account_id, tbl, row_id) DO UPDATE SET"
                          " updated_at = excluded.updated_at, seq = excluded.seq, data = excluded.data,"
                          " origin = excluded.origin"
                          " WHERE NOT (excluded.updated_at = sync_rows.updated_at AND excluded.data = sync_rows.data)"),
                      {accountId, row.table, row.id, row.updatedAt, seq + 1, row.data, origin});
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
    if (lastSeq)
        *lastSeq = changed > 0 ? seq : 0;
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

namespace {

// The columns of a row as the service sees them: every member but the row's own.
QStringList columnsOf(const QJsonObject& a, const QJsonObject& b)
{
    QSet<QString> seen;
    QStringList out;
    for (const QJsonObject* o : {&a, &b})
        for (auto it = o->begin(); it != o->end(); ++it) {
            const QString& k = it.key();
            if (k == QLatin1String("id") || k == QLatin1String("updated_at") || k == rowmerge::kStamps
                || seen.contains(k))
                continue;
            seen.insert(k);
            out << k;
        }
    return out;
}

} // namespace

bool SyncStore::_pushMergeable(qint64 accountId, const SyncRow& row, const QString& origin, qint64 seq)
{
    if (m_db.exec(QStringLiteral("INSERT INTO sync_rows (account_id, tbl, row_id, updated_at, seq, data, origin)"
                                 " VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (account_id, tbl, row_id) DO NOTHING"),
                  {accountId, row.table, row.id, row.updatedAt, seq, row.data, origin})
        > 0)
        return true;
    const QVariant stored =
        m_db.scalar(QStringLiteral("SELECT data FROM sync_rows WHERE account_id = ? AND tbl = ? AND row_id = ?"),
                    {accountId, row.table, row.id});
    const QJsonObject old = QJsonDocument::fromJson(stored.toString().toUtf8()).object();
    const QStringList columns = columnsOf(old, row.object);
    const QJsonObject merged = rowmerge::merge(row.object, old, columns);
    const bool asPushed = rowmerge::same(merged, row.object, columns);
    if (asPushed && rowmerge::same(merged, old, columns))
        return false; // nothing new
    // The pusher skips only a row that is exactly what it sent; a row it lost (some of it or
    // all) comes back to it on its next pull, even when the stored row itself stays as it was.
    m_db.exec(QStringLiteral("UPDATE sync_rows SET updated_at = ?, seq = ?, data = ?, origin = ?"
                             " WHERE account_id = ? AND tbl = ? AND row_id = ?"),
              {static_cast<qint64>(merged.value(QStringLiteral("updated_at")).toDouble()), seq,
               asPushed ? row.data : QString::fromUtf8(QJsonDocument(merged).toJson(QJsonDocument::Compact)),
               asPushed ? origin : QString(QStringLiteral("")), accountId, row.table, row.id});
    return true;
}

void SyncStore::reportClock(qint64 accountId, const QString& tokenHash, qint64 offsetMs, qint64 nowMs)
{
    m_db.exec(QStringLiteral("INSERT INTO device_clocks (account_id, device_uid, device_name, offset_ms, seen_at)"
                             " SELECT account_id, device_uid, device_name, ?, ? FROM sessions"
                             " WHERE token_hash = ? AND account_id = ?"
                             " ON CONFLICT (account_id, device_uid) DO UPDATE SET device_name = excluded.device_name,"
                             " offset_ms = excluded.offset_ms, seen_at = excluded.seen_at"),
              {offsetMs, nowMs, tokenHash, accountId});
}

DbRows SyncStore::clocksOff(qint64 accountId, const QString& tokenHash, qint64 toleranceMs, qint64 sinceMs)
{
    return m_db.select(QStringLiteral("SELECT c.device_name, c.offset_ms FROM device_clocks c"
                                      " WHERE c.account_id = ? AND c.seen_at >= ?"
                                      " AND (c.offset_ms > ? OR c.offset_ms < ?)"
                                      " AND c.device_uid NOT IN (SELECT s.device_uid FROM sessions s"
                                      " WHERE s.token_hash = ?)"
                                      " ORDER BY c.device_name"),
                       {accountId, sinceMs, toleranceMs, -toleranceMs, tokenHash});
}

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
