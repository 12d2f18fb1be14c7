#pragma once

#include "service_db.h"

#include <QHash>
#include <QJsonObject>
#include <optional>

namespace tovik::service {

// A till's place in one table: the last position it has, and when that position was given.
// On the wire one whole number, position * 2^20 + the low 20 bits of the time, so tills that
// hold cursors as numbers keep working; numbers below 2^20 are positions given before
// positions were dated.
struct SyncCursor {
    static constexpr int kTimeBits = 20;
    qint64 seq = 0;
    std::optional<qint64> timeBits;

    // False for anything but a whole number from 0 up.
    static bool parse(const QString& text, SyncCursor& out);
    static qint64 encode(qint64 seq, qint64 issuedAt);
};

struct SyncRow {
    QString table;
    QString id;
    qint64 updatedAt = 0;
    QString data; // the row object as compact JSON
    bool mergeable = false;
    QJsonObject object; // the same row, for the column merge of a mergeable table
};

// A run of one table's stored rows as a pull reads them, in change order.
struct StoredRun {
    int scanned = 0;      // rows read
    int listed = 0;       // of them, those not left out
    qint64 last = 0;      // the position of the last row read; 0: none
    QByteArray list;      // the listed rows' objects as compact JSON, comma separated
    bool further = false; // the table has rows past these
};

// Where positions lie in the ranges the pushes gave out, and the account's last position.
struct Positions {
    struct Range {
        qint64 last = -1; // the range's last position; -1: no range holds the position
        qint64 issuedAt = 0;
    };
    qint64 lastPosition = 0;
    QHash<qint64, Range> ranges;

    // The cursor for a position, dated with its push; the position itself when it is not dated.
    qint64 cursorFor(qint64 seq) const;
};

// Each account's synced rows, by table and id, with their place in the account's change order.
class SyncStore {
public:
    explicit SyncStore(ServiceDb& db) : m_db(db) {}

    struct Pushed {
        int stored = 0;      // rows that changed
        qint64 lastSeq = 0;  // the last position given to a row of this push; 0: none
        qint64 issuedAt = 0; // when those positions were given
        qint64 cursor() const { return lastSeq > 0 ? SyncCursor::encode(lastSeq, issuedAt) : 0; }
    };

    // Stores the rows in one transaction (a savepoint inside the caller's). Positions are given
    // under the account's lock, so they become visible in the order they were given.
    // `origin` names the sign-in that sent them. A row of a mergeable table is merged column by
    // column with the stored one; a result that is not what was pushed is stored under no
    // origin, so the pusher pulls it back too. The stored rows are read and written a batch at a
    // time, not a statement per row.
    Pushed push(qint64 accountId, const QList<SyncRow>& rows, const QString& origin);

    // One table's part of a pull: at most `limit` rows after position `since`.
    struct Read {
        QString table;
        qint64 since = 0;
        int limit = 0;
    };
    // Reads several tables' rows, each table's at most `limit` rows, in one statement; rows whose
    // last writer was `origin` (that device holds them already) are read but left out, unless
    // `origin` is empty. Throws DbFailure when a stored row is not a JSON object.
    QList<StoredRun> after(qint64 accountId, const QList<Read>& reads, const QString& origin);
    // The last position given in the account and the ranges holding `seqs`, in one statement.
    Positions positions(qint64 accountId, const QList<qint64>& seqs);
    // False when a cursor names a position this database never gave, or gave at another time:
    // the database was put back from an older backup since the till got it.
    bool known(qint64 accountId, const QList<SyncCursor>& cursors);

    // The clock of the device signed in with `tokenHash`, measured now as `offsetMs` ahead of
    // the service's.
    void reportClock(qint64 accountId, const QString& tokenHash, qint64 offsetMs, qint64 nowMs);
    // The account's other devices whose last measured clock was off by more than `toleranceMs`
    // since `sinceMs`: "device_name", "offset_ms".
    DbRows clocksOff(qint64 accountId, const QString& tokenHash, qint64 toleranceMs, qint64 sinceMs);

private:
    struct Stored {
        qint64 updatedAt = 0;
        QString data;
    };
    // The stored rows of one table among `ids`, by id.
    void _stored(qint64 accountId, const QString& table, const QStringList& ids, QHash<QString, Stored>& out);
    void _refreshStatistics();

    ServiceDb& m_db;
};

} // namespace tovik::service
