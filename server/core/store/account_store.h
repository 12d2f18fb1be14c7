#pragma once

#include "service_db.h"

#include <optional>

namespace tovik::service {

struct NewAccount {
    QString phone;
    QString phoneDisplay;
    QString name;
    QString shopName;
    QString email;
    QString passwordHash;
};

// Accounts, their verified devices, sign-in sessions and failed sign-in attempts.
class AccountStore {
public:
    explicit AccountStore(ServiceDb& db) : m_db(db) {}

    std::optional<DbRow> byId(qint64 id);
    std::optional<DbRow> byPhone(const QString& phone);
    std::optional<DbRow> byVerifiedEmail(const QString& email);
    // The new id, or none when the number is already registered.
    std::optional<qint64> create(const NewAccount& account, qint64 now);
    void setPassword(qint64 id, const QString& passwordHash);
    void setEmail(qint64 id, const QString& email, bool verified);
    void remove(qint64 id);

    bool deviceVerified(qint64 id, const QString& deviceUid);
    void markDevice(qint64 id, const QString& deviceUid, qint64 now);

    // One session per device: a new sign-in on a device replaces its old token.
    void openSession(qint64 id, const QString& deviceUid, const QString& deviceName, const QString& tokenHash,
                     qint64 now);
    std::optional<qint64> sessionAccount(const QString& tokenHash);
    void endSession(const QString& tokenHash);
    void endAllSessions(qint64 id);

    struct Failures {
        int count = 0;
        qint64 oldest = 0;
        qint64 latest = 0;
    };
    Failures failuresSince(const QString& subject, qint64 since);
    void addFailure(const QString& subject, qint64 now);
    void clearFailures(const QString& subject);

private:
    ServiceDb& m_db;
};

} // namespace tovik::service
