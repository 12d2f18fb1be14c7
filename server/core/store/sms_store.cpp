#include "sms_store.h"

namespace tovik::service {

namespace {

std::optional<DbRow> byKey(ServiceDb& db, qint64 account, const QString& key)
{
    return db.selectOne(QStringLiteral("SELECT id, status FROM sms_messages WHERE account_id = ? AND request_key = ?"),
                        {account, key});
}

} // namespace

qint64 SmsStore::balance(qint64 accountId)
{
    return m_db.scalar(QStringLiteral("SELECT sms_balance FROM accounts WHERE id = ?"), {accountId}).toLongLong();
}

SmsStore::Claim SmsStore::claim(const SmsRequest& r, qint64 now)
{
    Claim claim;
    ServiceDb::Transaction tx(m_db);
    const QVariant key = r.requestKey.isEmpty() ? QVariant() : QVariant(r.requestKey);
    // A second request with the same key waits here for the first one's transaction
    // (PostgreSQL) or for the write lock (SQLite), then finds its row.
    const QVariant id = m_db.scalar(
        QStringLiteral("INSERT INTO sms_messages (account_id, request_key, kind, phone, text, parts, status,"
                       " created_at) VALUES (?, ?, ?, ?, ?, ?, 'queued', ?)"
                       " ON CONFLICT (account_id, request_key) DO NOTHING RETURNING id"),
        {r.accountId, key, r.kind, r.phone, r.text, r.parts, now});
    if (!id.isValid() || id.isNull()) {
        const auto seen = byKey(m_db, r.accountId, r.requestKey);
        claim.outcome = Claim::Outcome::Seen;
        claim.id = seen ? seen->value(QStringLiteral("id")).toLongLong() : 0;
        claim.status = seen ? seen->value(QStringLiteral("status")).toString() : QStringLiteral("queued");
        claim.balance = balance(r.accountId);
        return claim;
    }
    const int taken = m_db.exec(QStringLiteral("UPDATE accounts SET sms_balance = sms_balance - ?"
                                               " WHERE id = ? AND sms_balance >= ?"),
                                {r.parts, r.accountId, r.parts});
    claim.balance = balance(r.accountId);
    if (taken != 1) {
        claim.outcome = Claim::Outcome::Short;
        return claim; // rolled back: the message row goes too
    }
    tx.commit();
    claim.outcome = Claim::Outcome::Taken;
    claim.id = id.toLongLong();
    return claim;
}

void SmsStore::markSent(qint64 id, qint64 now)
{
    m_db.exec(QStringLiteral("UPDATE sms_messages SET status = 'sent', done_at = ? WHERE id = ? AND status = 'queued'"),
              {now, id});
}

void SmsStore::refund(qint64 id, const QString& detail, qint64 now)
{
    ServiceDb::Transaction tx(m_db);
    const auto row = m_db.selectOne(QStringLiteral("SELECT account_id, parts FROM sms_messages WHERE id = ?"), {id});
    if (!row)
        return;
    const int changed = m_db.exec(QStringLiteral("UPDATE sms_messages SET status = 'failed', detail = ?, done_at = ?"
                                                 " WHERE id = ? AND status = 'queued'"),
                                  {detail.left(500), now, id});
    if (changed == 1)
        m_db.exec(QStringLiteral("UPDATE accounts SET sms_balance = sms_balance + ? WHERE id = ?"),
                  {row->value(QStringLiteral("parts")).toLongLong(), row->value(QStringLiteral("account_id"))});
    tx.commit();
}

bool SmsStore::addCredits(qint64 accountId, qint64 count)
{
    return m_db.exec(QStringLiteral("UPDATE accounts SET sms_balance = sms_balance + ?"
                                    " WHERE id = ? AND sms_balance + ? >= 0"),
                     {count, accountId, count})
           == 1;
}

} // namespace tovik::service
