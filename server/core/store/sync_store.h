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

// Each account's synced rows, by table and id, with their place in the account's change order.
class SyncStore {
public:
    explicit SyncStore(ServiceDb& db) : m_db(db) {}

    // Stores the rows in one transaction and answers how many changed. Positions are given
    // under the account's lock, so they become visible in the order they were given.
    // `origin` names the sign-in that sent them.
    int push(qint64 accountId, const QList<SyncRow>& rows, const QString& origin);
    // Rows of one table after a position, in change order: "seq" and "data", with a null
    // "data" for rows whose last writer was `origin`, unless it is empty (that device holds them
    // already).
    DbRows after(qint64 accountId, const QString& table, qint64 since, int limit, const QString& origin);

private:
    ServiceDb& m_db;
};

} // namespace tovik::service
