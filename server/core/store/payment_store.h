#pragma once

#include "service_db.h"

namespace tovik::service {

struct NewPayment {
    QString reference;
    qint64 accountId = 0;
    QString packageId;
    qint64 smsCount = 0;
    qint64 amountCents = 0;
    QString currency;
    QString method; // "payfast" or "manual"
    std::optional<qint64> payAccount;
    QString txnId, payerName, payerAccount, note, proofFile;
};

// Payments for SMS credits. Credits are added only by settle(), in the same transaction as
// the one move of the payment from "pending" to "paid", so retries add nothing more.
class PaymentStore {
public:
    explicit PaymentStore(ServiceDb& db) : m_db(db) {}

    void create(const NewPayment& payment, qint64 now);
    std::optional<DbRow> byReference(const QString& reference);
    // "pending" to "paid" with the credits; false when it was not pending (nothing changes).
    bool settle(const QString& reference, const QString& decidedBy, const QString& gatewayTxn, qint64 now);
    bool reject(const QString& reference, const QString& decidedBy, const QString& note, qint64 now);
    void setNote(const QString& reference, const QString& note);
    // Newest first, with the account's phone; only `status` ones unless it is empty.
    DbRows list(const QString& status, int limit);

private:
    ServiceDb& m_db;
};

} // namespace tovik::service
