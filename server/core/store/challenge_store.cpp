/*
 * Stores pending codes as hashes and logs sends per destination. A challenge is inserted, may get
 * a new code, has its tries counted, and is removed when taken or expired. Where requests may
 * race, the number of rows changed or a lock decides between them.
 */
#include "challenge_store.h"

namespace tovik::service {

void ChallengeStore::insert(const NewChallenge& c)
{
    // The first message is already counted here, as sends starts at 1.
    m_db.exec(
        QStringLiteral("INSERT INTO challenges (id, purpose, channel, destination, account_id, payload,"
                       " code_hash, attempts, sends, sent_at, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, 0, 1, ?, ?)"),
        {c.id, c.purpose, c.channel, c.destination, c.accountId ? QVariant(*c.accountId) : QVariant(), c.payload,
         c.codeHash, c.sentAt, c.expiresAt});
}

std::optional<DbRow> ChallengeStore::byId(const QString& id)
{
    return m_db.selectOne(QStringLiteral("SELECT * FROM challenges WHERE id = ?"), {id});
}

void ChallengeStore::replaceCode(const QString& id, const QString& codeHash, qint64 sentAt)
{
    // The tries stay counted: a resend must not buy more guesses.
    m_db.exec(QStringLiteral("UPDATE challenges SET code_hash = ?, sent_at = ?, sends = sends + 1 WHERE id = ?"),
              {codeHash, sentAt, id});
}

bool ChallengeStore::addAttempt(const QString& id, int maxAttempts)
{
    // Check and increment are one statement, so parallel tries cannot exceed the limit. With a
    // maximum of 5, a count of 4 becomes 5 and returns true; the next call changes no row and
    // returns false, as does an unknown id.
    return m_db.exec(QStringLiteral("UPDATE challenges SET attempts = attempts + 1 WHERE id = ? AND attempts < ?"),
                     {id, maxAttempts})
           == 1;
}

bool ChallengeStore::take(const QString& id)
{
    return m_db.exec(QStringLiteral("DELETE FROM challenges WHERE id = ?"), {id}) == 1;
}

void ChallengeStore::purgeExpired(qint64 now)
{
    m_db.exec(QStringLiteral("DELETE FROM challenges WHERE expires_at < ?"), {now});
    // The send log reaches back one hour, 3,600,000 ms, so a longer window in sendsSince would
    // miss pruned rows.
    m_db.exec(QStringLiteral("DELETE FROM sends WHERE sent_at < ?"), {now - 3600 * 1000LL});
}

int ChallengeStore::sendsSince(const QString& destination, qint64 since)
{
    return m_db
        .scalar(QStringLiteral("SELECT COUNT(*) FROM sends WHERE destination = ? AND sent_at > ?"),
                {destination, since})
        .toInt();
}

void ChallengeStore::recordSend(const QString& destination, qint64 now)
{
    m_db.exec(QStringLiteral("INSERT INTO sends (destination, sent_at) VALUES (?, ?)"), {destination, now});
}

bool ChallengeStore::reserveSend(const QString& destination, qint64 now, qint64 since, int limit)
{
    // Counted and recorded under one lock, so parallel requests, on any instance, cannot all
    // see room for one more (SQLite takes its write lock at the transaction's start).
    ServiceDb::Transaction tx(m_db);
    // The lock is per destination and lasts until the transaction ends. Two destinations with the
    // same hash merely wait for each other.
    if (m_db.kind() == ServiceDb::Kind::Postgres)
        m_db.scalar(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(?))::text"),
                    {QVariant(QStringLiteral("send:") + destination)});
    // With a limit of 10, nine earlier sends leave room for this one and ten refuse it; nothing
    // has been written by then.
    if (sendsSince(destination, since) >= limit)
        return false;
    recordSend(destination, now);
    tx.commit();
    return true;
}

} // namespace tovik::service
