#pragma once

#include "service_db.h"

#include <optional>

namespace tovik::service {

struct NewChallenge {
    QString id;
    QString purpose;
    QString channel;
    QString destination;
    std::optional<qint64> accountId;
    QString payload;
    QString codeHash;
    qint64 sentAt = 0;
    qint64 expiresAt = 0;
};

// Pending one-time codes and the log of messages sent, for the hourly limit.
class ChallengeStore {
public:
    explicit ChallengeStore(ServiceDb& db) : m_db(db) {}

    void insert(const NewChallenge& challenge);
    std::optional<DbRow> byId(const QString& id);
    void replaceCode(const QString& id, const QString& codeHash, qint64 sentAt);
    // Counts one wrong try; false when the tries were already used up.
    bool addAttempt(const QString& id, int maxAttempts);
    // Removes the challenge; false when another request took it first.
    bool take(const QString& id);
    void purgeExpired(qint64 now);

    int sendsSince(const QString& destination, qint64 since);
    void recordSend(const QString& destination, qint64 now);
    // Records one send when fewer than `limit` went to the destination since `since`.
    bool reserveSend(const QString& destination, qint64 now, qint64 since, int limit);

private:
    ServiceDb& m_db;
};

} // namespace tovik::service
