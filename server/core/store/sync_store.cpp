#include "sync_store.h"

#include "core/sync/row_merge.h"

#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <bit>
#include <cstdio>

namespace tovik::service {

namespace {

constexpr int kMostPerStatement = 256;

// Statement sizes for `n` rows: powers of two, so each table's statements stay few and the
// prepared ones are reused whatever the size of a push.
QList<int> batchSizes(int n)
{
    QList<int> out;
    while (n > 0) {
        int size = kMostPerStatement;
        while (size > n)
            size /= 2;
        out.append(size);
        n -= size;
    }
    return out;
}

// An account's positions have doubled (past the first thousand or so) from `before` to `after`.
bool doubled(qint64 before, qint64 after)
{
    constexpr qint64 kFirst = 1024;
    if (after < kFirst)
        return false;
    const auto power = [](qint64 n) { return n < kFirst ? 0 : std::bit_width(quint64(n)); };
    return power(after) > power(before);
}

// A look-up list padded to a power of two by repeating its last value.
int paddedSize(int n)
{
    int size = 1;
    while (size < n)
        size *= 2;
    return size;
}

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

struct Write {
    QString table;
    QString id;
    qint64 updatedAt = 0;
    QString data;
    QString origin;
};

} // namespace

void SyncStore::_stored(qint64 accountId, const QString& table, const QStringList& ids, QHash<QString, Stored>& out)
{
    for (qsizetype from = 0; from < ids.size(); from += kMostPerStatement) {
        const int n = int(std::min<qsizetype>(kMostPerStatement, ids.size() - from));
        const int size = paddedSize(n);
        QStringList asked;
        for (int i = 0; i < size; ++i)
            asked << ids[from + std::min(i, n - 1)];
        QString sql;
        QVariantList args;
        if (m_db.kind() == ServiceDb::Kind::Postgres) {
            // Asked for each row by its key: given a list, PostgreSQL may decide from its
            // statistics that reading every row of the shop in change order is cheaper, and keep
            // to that in its reused plan (the limit keeps it from turning the look-ups into such
            // a join).
            sql = QStringLiteral("SELECT s.row_id, s.updated_at, s.data FROM (VALUES %1) AS v (id) CROSS JOIN LATERAL"
                                 " (SELECT row_id, updated_at, data FROM sync_rows WHERE account_id = ? AND tbl = ?"
                                 " AND row_id = v.id LIMIT 1) AS s")
                      .arg(QStringList(size, QStringLiteral("(?)")).join(QStringLiteral(", ")));
            for (const QString& id : asked)
                args << id;
            args << accountId << table;
        } else {
            sql = QStringLiteral("SELECT row_id, updated_at, data FROM sync_rows"
                                 " WHERE account_id = ? AND tbl = ? AND row_id IN %1")
                      .arg(ServiceDb::placeholders(size, 1));
            args << accountId << table;
            for (const QString& id : asked)
                args << id;
        }
        m_db.forEach(sql, args, [&](const QSqlQuery& q) {
            out.insert(q.value(0).toString(), {q.value(1).toLongLong(), q.value(2).toString()});
            return true;
        });
    }
}

SyncStore::Pushed SyncStore::push(qint64 accountId, const QList<SyncRow>& rows, const QString& origin)
{
    ServiceDb::Transaction tx(m_db);
    // SQLite's write lock is already held; PostgreSQL needs the account row locked. The time of
    // the last range comes along: the next one is dated after it.
    const QString lockSql = QStringLiteral("SELECT change_seq, (SELECT p.issued_at FROM sync_positions p"
                                           " WHERE p.account_id = accounts.id ORDER BY p.first_seq DESC LIMIT 1)"
                                           " FROM accounts WHERE id = ?")
                            + (m_db.kind() == ServiceDb::Kind::Postgres ? QStringLiteral(" FOR UPDATE") : QString());
    qint64 current = -1;
    qint64 previousIssue = 0;
    m_db.forEach(lockSql, {accountId}, [&](const QSqlQuery& q) {
        current = q.value(0).toLongLong();
        previousIssue = q.value(1).toLongLong();
        return false;
    });
    if (current < 0)
        throw DbFailure("the account is gone");

    // What is stored of these rows, read a table at a time; later rows of this push see the
    // writes of earlier ones.
    QHash<QString, QStringList> idsByTable;
    QStringList tableOrder;
    for (const SyncRow& row : rows) {
        auto it = idsByTable.find(row.table);
        if (it == idsByTable.end()) {
            tableOrder << row.table;
            it = idsByTable.insert(row.table, {});
        }
        it->append(row.id);
    }
    QHash<QString, QHash<QString, Stored>> stored;
    for (const QString& table : tableOrder)
        _stored(accountId, table, idsByTable.value(table), stored[table]);

    QList<Write> writes;
    QHash<QString, qsizetype> writeOf; // table + '\n' + id -> its place in `writes`
    for (const SyncRow& row : rows) {
        QHash<QString, Stored>& ofTable = stored[row.table];
        const auto found = ofTable.constFind(row.id);
        Write w{row.table, row.id, row.updatedAt, row.data, origin};
        if (found != ofTable.cend()) {
            if (!row.mergeable) {
                // Rows written once: a row that is not exactly the stored one replaces it, and
                // only a row that is written uses up a position.
                if (found->updatedAt == row.updatedAt && found->data == row.data)
                    continue;
            } else {
                const QJsonObject old = QJsonDocument::fromJson(found->data.toUtf8()).object();
                const QStringList columns = columnsOf(old, row.object);
                const QJsonObject merged = rowmerge::merge(row.object, old, columns);
                const bool asPushed = rowmerge::same(merged, row.object, columns);
                if (asPushed && rowmerge::same(merged, old, columns))
                    continue; // nothing new
                // The pusher skips only a row that is exactly what it sent; a row it lost (some
                // of it or all) comes back to it on its next pull, even when the stored row
                // itself stays as it was.
                w.updatedAt = static_cast<qint64>(merged.value(QStringLiteral("updated_at")).toDouble());
                if (!asPushed) {
                    w.data = QString::fromUtf8(QJsonDocument(merged).toJson(QJsonDocument::Compact));
                    w.origin = QString(QStringLiteral(""));
                }
            }
        }
        ofTable.insert(row.id, {w.updatedAt, w.data});
        const QString key = row.table + QLatin1Char('\n') + row.id;
        if (const auto at = writeOf.constFind(key); at != writeOf.cend()) {
            writes[*at] = w; // the same row twice in one push: the later state is the one stored
        } else {
            writeOf.insert(key, writes.size());
            writes.append(w);
        }
    }
    Pushed out;
    if (writes.isEmpty()) {
        tx.commit();
        return out;
    }

    qint64 seq = current;
    qsizetype next = 0;
    for (const int size : batchSizes(int(writes.size()))) {
        QVariantList args;
        args.reserve(size * 7);
        for (int i = 0; i < size; ++i, ++next) {
            const Write& w = writes[next];
            args << accountId << w.table << w.id << w.updatedAt << ++seq << w.data << w.origin;
        }
        m_db.exec(QStringLiteral("INSERT INTO sync_rows (account_id, tbl, row_id, updated_at, seq, data, origin)"
                                 " VALUES %1 ON CONFLICT (account_id, tbl, row_id) DO UPDATE SET"
                                 " updated_at = excluded.updated_at, seq = excluded.seq, data = excluded.data,"
                                 " origin = excluded.origin")
                      .arg(ServiceDb::placeholders(7, size)),
                  args);
    }
    m_db.exec(QStringLiteral("UPDATE accounts SET change_seq = ? WHERE id = ?"), {seq, accountId});
    // Dated after every earlier range of the account, even within one millisecond.
    const qint64 issuedAt = std::max(QDateTime::currentMSecsSinceEpoch(), previousIssue + 1);
    m_db.exec(QStringLiteral("INSERT INTO sync_positions (account_id, first_seq, last_seq, issued_at)"
                             " VALUES (?, ?, ?, ?)"),
              {accountId, current + 1, seq, issuedAt});
    if (m_db.kind() == ServiceDb::Kind::Postgres && doubled(current, seq))
        _refreshStatistics();
    tx.commit();
    out.stored = int(writes.size());
    out.lastSeq = seq;
    out.issuedAt = issuedAt;
    return out;
}

// PostgreSQL picks how to look up a push's stored rows by its statistics of the table. With none
// yet (a new service), or with figures that still show a shop as a handful of rows, it reads
// every row of the shop to find the few asked for, on every push: a large first sync slows as
// it goes, for as long as autovacuum takes to notice. So they are gathered again whenever an
// account's rows double. In a savepoint with a short lock wait: an analysis running elsewhere
// (another push, autovacuum) leaves this push as it is, and the next doubling tries again.
void SyncStore::_refreshStatistics()
{
    try {
        ServiceDb::Transaction inner(m_db);
        const QString wait = m_db.scalar(QStringLiteral("SELECT current_setting('lock_timeout')")).toString();
        m_db.scalar(QStringLiteral("SELECT set_config('lock_timeout', '200ms', true)"));
        m_db.run(QStringLiteral("ANALYZE sync_rows"));
        m_db.scalar(QStringLiteral("SELECT set_config('lock_timeout', ?, true)"), {wait});
        inner.commit();
    } catch (const DbFailure& e) {
        std::fprintf(stderr, "the sync table's statistics were not refreshed: %s\n", e.what());
    }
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

Positions SyncStore::positions(qint64 accountId, const QList<qint64>& seqs)
{
    Positions out;
    QList<qint64> distinct;
    for (const qint64 seq : seqs)
        if (seq > 0 && !distinct.contains(seq))
            distinct.append(seq);
    if (distinct.isEmpty()) {
        out.lastPosition =
            m_db.scalar(QStringLiteral("SELECT change_seq FROM accounts WHERE id = ?"), {accountId}).toLongLong();
        return out;
    }
    const int size = paddedSize(int(distinct.size()));
    QStringList asked;
    QVariantList args{accountId, accountId, accountId};
    for (int i = 0; i < size; ++i) {
        asked << QStringLiteral("SELECT CAST(? AS BIGINT) AS seq");
        args << distinct[std::min<qsizetype>(i, distinct.size() - 1)];
    }
    // The range of a position is the last one starting at or before it.
    m_db.forEach(QStringLiteral("SELECT (SELECT change_seq FROM accounts WHERE id = ?), c.seq,"
                                " (SELECT p.last_seq FROM sync_positions p WHERE p.account_id = ?"
                                " AND p.first_seq <= c.seq ORDER BY p.first_seq DESC LIMIT 1),"
                                " (SELECT p.issued_at FROM sync_positions p WHERE p.account_id = ?"
                                " AND p.first_seq <= c.seq ORDER BY p.first_seq DESC LIMIT 1)"
                                " FROM (%1) c")
                     .arg(asked.join(QStringLiteral(" UNION ALL "))),
                 args, [&](const QSqlQuery& q) {
                     out.lastPosition = q.value(0).toLongLong();
                     Positions::Range r;
                     if (!q.value(2).isNull()) {
                         r.last = q.value(2).toLongLong();
                         r.issuedAt = q.value(3).toLongLong();
                     }
                     out.ranges.insert(q.value(1).toLongLong(), r);
                     return true;
                 });
    return out;
}

qint64 Positions::cursorFor(qint64 seq) const
{
    if (seq == 0)
        return 0;
    const Range r = ranges.value(seq);
    return r.last < seq ? seq : SyncCursor::encode(seq, r.issuedAt);
}

bool SyncStore::known(qint64 accountId, const QList<SyncCursor>& cursors)
{
    QList<qint64> dated;
    bool any = false;
    for (const SyncCursor& c : cursors) {
        any = any || c.seq != 0;
        if (c.seq != 0 && c.timeBits)
            dated.append(c.seq);
    }
    if (!any)
        return true;
    const Positions p = positions(accountId, dated);
    for (const SyncCursor& c : cursors) {
        if (c.seq == 0)
            continue;
        if (c.seq > p.lastPosition)
            return false;
        if (!c.timeBits)
            continue; // an undated cursor can only be checked against the last position
        const Positions::Range r = p.ranges.value(c.seq);
        if ((r.last >= c.seq ? SyncCursor::encode(0, r.issuedAt) : -1) != *c.timeBits)
            return false;
    }
    return true;
}

namespace {

// Adds the next row of a table to its run; false for a row past `limit` (the table has more).
// A stored row is written by a push from a decoded object: anything else is a damaged store,
// which must not reach a till as a broken answer. A null `data` is a row left out.
bool take(StoredRun& run, int limit, qint64 seq, const QVariant& data)
{
    if (run.scanned == limit) {
        run.further = true;
        return false;
    }
    ++run.scanned;
    run.last = seq;
    if (data.isNull())
        return true;
    const QByteArray text = data.typeId() == QMetaType::QByteArray ? data.toByteArray() : data.toString().toUtf8();
    if (!text.startsWith('{') || !text.endsWith('}'))
        throw DbFailure("a stored row is not a JSON object");
    if (run.listed++ > 0)
        run.list += ',';
    run.list += text;
    return true;
}

} // namespace

QList<StoredRun> SyncStore::after(qint64 accountId, const QList<Read>& reads, const QString& origin)
{
    // Positions become visible in order (they are given under the account's lock), so the
    // cursor never passes a row these statements did not see. One row past the limit is read
    // to tell whether the table has more.
    QList<StoredRun> runs(reads.size());
    if (m_db.kind() == ServiceDb::Kind::Sqlite) {
        // In the process, a statement per table costs no round trip. SQLite hands the text over
        // as its bytes, saving two conversions per row.
        const QString sql = QStringLiteral("SELECT seq, CASE WHEN origin = ? AND origin != '' THEN NULL"
                                           " ELSE CAST(data AS BLOB) END FROM sync_rows"
                                           " WHERE account_id = ? AND tbl = ? AND seq > ? ORDER BY seq LIMIT ?");
        for (qsizetype i = 0; i < reads.size(); ++i)
            m_db.forEach(
                sql, {origin, accountId, reads[i].table, reads[i].since, reads[i].limit + 1},
                [&](const QSqlQuery& q) { return take(runs[i], reads[i].limit, q.value(0).toLongLong(), q.value(1)); });
        return runs;
    }
    // On PostgreSQL each statement is a round trip: all tables in one, over a list of tables (a
    // union of one part per table is planned anew on every run, which took longer than reading
    // the page).
    QStringList asked;
    QVariantList args{origin};
    for (qsizetype i = 0; i < reads.size(); ++i) {
        asked << QStringLiteral("(%1, ?, CAST(? AS BIGINT), CAST(? AS BIGINT))").arg(i);
        args << reads[i].table << reads[i].since << reads[i].limit + 1;
    }
    args << accountId;
    const QString sql = QStringLiteral("SELECT w.r, s.seq, CASE WHEN s.origin = ? AND s.origin != '' THEN NULL"
                                       " ELSE s.data END FROM (VALUES %1) AS w (r, tbl, since, lim)"
                                       " CROSS JOIN LATERAL (SELECT seq, origin, data FROM sync_rows"
                                       " WHERE account_id = ? AND tbl = w.tbl AND seq > w.since ORDER BY seq"
                                       " LIMIT w.lim) AS s")
                            .arg(asked.join(QStringLiteral(", ")));
    // Each table's rows in change order, whatever order the database hands the parts over in.
    struct Row {
        qint64 seq;
        QVariant data;
    };
    QList<QList<Row>> rows(reads.size());
    bool ordered = true;
    m_db.forEach(sql, args, [&](const QSqlQuery& q) {
        const int r = q.value(0).toInt();
        if (r < 0 || r >= rows.size())
            throw DbFailure("a pull read answered for no table");
        Row row{q.value(1).toLongLong(), q.value(2)};
        ordered = ordered && (rows[r].isEmpty() || rows[r].last().seq < row.seq);
        rows[r].append(std::move(row));
        return true;
    });
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (!ordered)
            std::sort(rows[r].begin(), rows[r].end(), [](const Row& a, const Row& b) { return a.seq < b.seq; });
        for (const Row& row : rows[r])
            if (!take(runs[r], reads[r].limit, row.seq, row.data))
                break;
    }
    return runs;
}

} // namespace tovik::service
