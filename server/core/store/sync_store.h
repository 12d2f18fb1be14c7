#pragma once

#include "service_db.h"

#include <QJsonObject>

namespace tovik::service {

struct SyncRow {
    QString table;
    QString id;
    qint64 updatedAt = 0;
    QString data; // the row object as compact JSON
    bool mergeable = false;
    QJsonObject object; // the same row, for the column merge of a mergeable table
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
    int push(qint64 accountId, const QList<SyncRow>& rows, const QString& origin);
    // Rows of one table after a position, in change order: "seq" and "data", with a null
    // "data" for rows whose last writer was `origin`, unless it is empty (that device holds them
    // already).
    DbRows after(qint64 accountId, const QString& table, qint64 since, int limit, const QString& origin);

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
