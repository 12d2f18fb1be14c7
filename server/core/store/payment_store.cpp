#include "payment_store.h"

namespace tovik::service {

void PaymentStore::create(const NewPayment& p, qint64 now)
{
    const auto orNull = [](const QString& v) { return v.isEmpty() ? QVariant() : QVariant(v); };
    m_db.exec(QStringLiteral("INSERT INTO payments (reference, account_id, package_id, sms_count, amount_cents,"
                             " currency, method, status, pay_account, txn_id, payer_name, payer_account, note,"
                             " proof_file, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, 'pending', ?, ?, ?, ?, ?, ?, ?)"),
              {p.reference, p.accountId, p.packageId, p.smsCount, p.amountCents, p.currency, p.method,
               p.payAccount ? QVariant(*p.payAccount) : QVariant(), orNull(p.txnId), orNull(p.payerName),
               orNull(p.payerAccount), orNull(p.note), orNull(p.proofFile), now});
}

std::optional<DbRow> PaymentStore::byReference(const QString& reference)
{
    return m_db.selectOne(QStringLiteral("SELECT * FROM payments WHERE reference = ?"), {reference});
}

bool PaymentStore::settle(const QString& reference, const QString& decidedBy, const QString& gatewayTxn, qint64 now)
{
    ServiceDb::Transaction tx(m_db);
    const int moved = m_db.exec(QStringLiteral("UPDATE payments SET status = 'paid', decided_by = ?, decided_at = ?,"
                                               " gateway_txn = ?, status_note = NULL"
                                               " WHERE reference = ? AND status = 'pending'"),
                                {decidedBy, now, gatewayTxn.isEmpty() ? QVariant() : QVariant(gatewayTxn), reference});
    if (moved != 1)
        return false;
    m_db.exec(QStringLiteral("UPDATE accounts SET sms_balance = sms_balance + (SELECT sms_count FROM payments"
                             " WHERE reference = ?) WHERE id = (SELECT account_id FROM payments WHERE reference = ?)"),
              {reference, reference});
    tx.commit();
    return true;
}

bool PaymentStore::reject(const QString& reference, const QString& decidedBy, const QString& note, qint64 now)
{
    return m_db.exec(QStringLiteral("UPDATE payments SET status = 'rejected', decided_by = ?, decided_at = ?,"
                                    " status_note = ? WHERE reference = ? AND status = 'pending'"),
                     {decidedBy, now, note, reference})
           == 1;
}

void PaymentStore::setNote(const QString& reference, const QString& note)
{
    m_db.exec(QStringLiteral("UPDATE payments SET status_note = ? WHERE reference = ? AND status = 'pending'"),
              {note, reference});
}

DbRows PaymentStore::list(const QString& status, int limit)
{
    // A null text would be bound as NULL, which equals nothing.
    const QString any = status.isEmpty() ? QStringLiteral("*") : status;
    return m_db.select(QStringLiteral("SELECT p.*, a.phone_display AS phone FROM payments p"
                                      " JOIN accounts a ON a.id = p.account_id"
                                      " WHERE (? = '*' OR p.status = ?) ORDER BY p.created_at DESC, p.id DESC LIMIT ?"),
                       {any, any, limit});
}

} // namespace tovik::service
