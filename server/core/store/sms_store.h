#pragma once

#include "service_db.h"

namespace tovik::service {

struct SmsRequest {
    qint64 accountId = 0;
    QString requestKey; // the till's key for this request; empty when it sent none
    QString kind;
    QString phone;
    QString text;
    int parts = 1;
};

// Paid messages and the credits they take. Every change of a balance is one conditional
// UPDATE, so concurrent sends, on one instance or many, never spend more than there is.
class SmsStore {
public:
    explicit SmsStore(ServiceDb& db) : m_db(db) {}

    struct Claim {
        enum class Outcome { Taken, Short, Seen } outcome = Outcome::Short;
        qint64 id = 0;
        qint64 balance = 0; // after the debit (Taken) or as it stands (Short, Seen)
        QString status;     // of the earlier request (Seen): "queued", "sent" or "failed"
    };
    // Records the message and takes its credits in one transaction.
    Claim claim(const SmsRequest& request, qint64 now);
    void markSent(qint64 id, qint64 now);
    // Marks a queued message failed and gives its credits back, once.
    void refund(qint64 id, const QString& detail, qint64 now);
    qint64 balance(qint64 accountId);
    // Adds (or with a negative count takes back) credits; false for an unknown account.
    bool addCredits(qint64 accountId, qint64 count);

private:
    ServiceDb& m_db;
};

} // namespace tovik::service
