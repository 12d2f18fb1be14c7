#pragma once

#include "service_db.h"

namespace tovik::service {

struct SyncRow {
    QString table;
    QString id;
    qint64 updatedAt = 0;
    QString data; // the row object as compact JSON
    bool mergeable = false;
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
    // `origin` names the sign-in that sent them.
    int push(qint64 accountId, const QList<SyncRow>& rows, const QString& origin);
    // Hands at most `limit` rows of one table after a position to `each` in change order,
    // until it answers false, and answers how many it handed over; `leftOut` marks rows whose
    // last writer was `origin`, unless it is empty (that device holds them already).
    int after(qint64 accountId, const QString& table, qint64 since, int limit, const QString& origin,
              const std::function<bool(const StoredRow&)>& each);

private:
    ServiceDb& m_db;
};

} // namespace tovik::service
