#pragma once

#include "service_db.h"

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

// One stored row as a pull reads it.
struct StoredRow {
    qint64 seq = 0;
    bool leftOut = false; // its last writer was the one asking
    QByteArray data;      // the row object as compact JSON; empty when left out
};

// Each account's synced rows, by table and id, with their place in the account's change order.
class SyncStore {
public:
    explicit SyncStore(ServiceDb& db) : m_db(db) {}

    // Stores the rows in one transaction and answers how many changed. Positions are given
    // under the account's lock, so they become visible in the order they were given.
    // `origin` names the sign-in that sent them. A row of a mergeable table is merged column by
    // column with the stored one; a result that is not what was pushed is stored under no
    // origin, so the pusher pulls it back too.
    // `lastSeq`, when given, gets the last position given to a row of this push (0: none).
    int push(qint64 accountId, const QList<SyncRow>& rows, const QString& origin, qint64* lastSeq = nullptr);
    // Hands at most `limit` rows of one table after a position to `each` in change order,
    // until it answers false, and answers how many it handed over; `leftOut` marks rows whose
    // last writer was `origin`, unless it is empty (that device holds them already).
    int after(qint64 accountId, const QString& table, qint64 since, int limit, const QString& origin,
              const std::function<bool(const StoredRow&)>& each);
    // The last position given in the account; a till's cursor beyond it was given by a copy of
    // this database that is gone (it was put back from an older backup).
    qint64 lastPosition(qint64 accountId);
    // False when a cursor names a position this database never gave, or gave at another time:
    // the database was put back from an older backup since the till got it.
    bool known(qint64 accountId, const QList<SyncCursor>& cursors);
    // The cursor for a position, dated with its push.
    qint64 cursorFor(qint64 accountId, qint64 seq);

    // The clock of the device signed in with `tokenHash`, measured now as `offsetMs` ahead of
    // the service's.
    void reportClock(qint64 accountId, const QString& tokenHash, qint64 offsetMs, qint64 nowMs);
    // The account's other devices whose last measured clock was off by more than `toleranceMs`
    // since `sinceMs`: "device_name", "offset_ms".
    DbRows clocksOff(qint64 accountId, const QString& tokenHash, qint64 toleranceMs, qint64 sinceMs);

private:
    // True when the row took position `seq`.
    bool _pushMergeable(qint64 accountId, const SyncRow& row, const QString& origin, qint64 seq);

    ServiceDb& m_db;
};

} // namespace tovik::service
