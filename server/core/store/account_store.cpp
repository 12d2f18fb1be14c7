/*
 * Runs the SQL for accounts and for the devices, sessions and sign-in failures around them, all on
 * one borrowed ServiceDb. Lookups hand back a whole row or none, and callers read its columns by
 * name. Password and token hashes are stored and compared exactly as passed in; no hashing happens
 * here. No method opens a transaction, so those with several statements are atomic only inside one
 * the caller holds.
 */
#include "account_store.h"

namespace tovik::service {

std::optional<DbRow> AccountStore::byId(qint64 id)
{
    return m_db.selectOne(QStringLiteral("SELECT * FROM accounts WHERE id = ?"), {id});
}

std::optional<DbRow> AccountStore::byPhone(const QString& phone)
{
    return m_db.selectOne(QStringLiteral("SELECT * FROM accounts WHERE phone = ?"), {phone});
}

// Several accounts may match one address; the lowest id wins, so repeated calls agree. Unverified
// addresses never match.
std::optional<DbRow> AccountStore::byVerifiedEmail(const QString& email)
{
    return m_db.selectOne(
        QStringLiteral("SELECT * FROM accounts WHERE email = ? AND email_verified = 1 ORDER BY id LIMIT 1"), {email});
}

std::optional<qint64> AccountStore::create(const NewAccount& a, qint64 now)
{
    // On a phone conflict nothing is inserted and RETURNING yields no row, which becomes none
    // below. The database decides, so two parallel registrations of one number cannot both get an
    // id. An empty email is stored as NULL.
    const QVariant id =
        m_db.scalar(QStringLiteral("INSERT INTO accounts (phone, phone_display, name, shop_name, email, email_verified,"
                                   " password_hash, created_at) VALUES (?, ?, ?, ?, ?, 0, ?, ?)"
                                   " ON CONFLICT (phone) DO NOTHING RETURNING id"),
                    {a.phone, a.phoneDisplay, a.name, a.shopName, a.email.isEmpty() ? QVariant() : QVariant(a.email),
                     a.passwordHash, now});
    if (!id.isValid() || id.isNull())
        return std::nullopt;
    return id.toLongLong();
}

void AccountStore::setPassword(qint64 id, const QString& passwordHash)
{
    m_db.exec(QStringLiteral("UPDATE accounts SET password_hash = ? WHERE id = ?"), {passwordHash, id});
}

// Address and flag are written together, so a new address cannot inherit the old one's verified
// state. An empty address clears the column to NULL.
void AccountStore::setEmail(qint64 id, const QString& email, bool verified)
{
    m_db.exec(QStringLiteral("UPDATE accounts SET email = ?, email_verified = ? WHERE id = ?"),
              {email.isEmpty() ? QVariant() : QVariant(email), verified ? 1 : 0, id});
}

void AccountStore::remove(qint64 id)
{
    // Take the account's lock first, as a push does, so the two cannot deadlock.
    if (m_db.kind() == ServiceDb::Kind::Postgres)
        m_db.scalar(QStringLiteral("SELECT id FROM accounts WHERE id = ? FOR UPDATE"), {id});
    // Rows carrying the account's id go before the account itself. The table names are fixed
    // literals, so they can be joined into the SQL, while the id is still bound. A new table with
    // an account_id column needs an entry here.
    for (const char* table : {"sync_rows", "sessions", "devices", "challenges", "device_clocks"})
        m_db.exec(QStringLiteral("DELETE FROM ") + QLatin1String(table) + QStringLiteral(" WHERE account_id = ?"),
                  {id});
    m_db.exec(QStringLiteral("DELETE FROM accounts WHERE id = ?"), {id});
}

bool AccountStore::deviceVerified(qint64 id, const QString& deviceUid)
{
    return m_db.scalar(QStringLiteral("SELECT 1 FROM devices WHERE account_id = ? AND device_uid = ?"), {id, deviceUid})
        .isValid();
}

void AccountStore::markDevice(qint64 id, const QString& deviceUid, qint64 now)
{
    // Marking a device again is harmless and keeps its first verified_at.
    m_db.exec(QStringLiteral("INSERT INTO devices (account_id, device_uid, verified_at) VALUES (?, ?, ?)"
                             " ON CONFLICT (account_id, device_uid) DO NOTHING"),
              {id, deviceUid, now});
}

void AccountStore::openSession(qint64 id, const QString& deviceUid, const QString& deviceName, const QString& tokenHash,
                               qint64 now)
{
    // The old row must go before the new one is added; afterwards the device's earlier token no
    // longer finds a session.
    m_db.exec(QStringLiteral("DELETE FROM sessions WHERE account_id = ? AND device_uid = ?"), {id, deviceUid});
    // A null QString would be bound as SQL NULL, so a missing device name is stored as an empty
    // string.
    m_db.exec(QStringLiteral("INSERT INTO sessions (token_hash, account_id, device_uid, device_name, created_at)"
                             " VALUES (?, ?, ?, ?, ?)"),
              {tokenHash, id, deviceUid, deviceName.isNull() ? QStringLiteral("") : deviceName, now});
}

std::optional<qint64> AccountStore::sessionAccount(const QString& tokenHash)
{
    // The join makes blocking take effect at once: a blocked account's tokens resolve to none
    // although their rows stay.
    const QVariant id = m_db.scalar(QStringLiteral("SELECT s.account_id FROM sessions s JOIN accounts a"
                                                   " ON a.id = s.account_id WHERE s.token_hash = ? AND a.blocked = 0"),
                                    {tokenHash});
    if (!id.isValid())
        return std::nullopt;
    return id.toLongLong();
}

void AccountStore::endSession(const QString& tokenHash)
{
    m_db.exec(QStringLiteral("DELETE FROM sessions WHERE token_hash = ?"), {tokenHash});
}

void AccountStore::endAllSessions(qint64 id)
{
    m_db.exec(QStringLiteral("DELETE FROM sessions WHERE account_id = ?"), {id});
}

AccountStore::Failures AccountStore::failuresSince(const QString& subject, qint64 since)
{
    // An aggregate without GROUP BY gives one row even when nothing matches: n is 0 and both times
    // are NULL, which convert to 0. A failure exactly at `since` is not counted.
    const auto row = m_db.selectOne(QStringLiteral("SELECT COUNT(*) AS n, MIN(failed_at) AS oldest, MAX(failed_at) AS "
                                                   "latest FROM auth_failures WHERE subject = ? AND failed_at > ?"),
                                    {subject, since});
    if (!row)
        return {};
    return {row->value(QStringLiteral("n")).toInt(), row->value(QStringLiteral("oldest")).toLongLong(),
            row->value(QStringLiteral("latest")).toLongLong()};
}

void AccountStore::addFailure(const QString& subject, qint64 now)
{
    // Times are in milliseconds, so this is 86,400,000, one day. It prunes every subject, so
    // failuresSince cannot count reliably further back than that.
    m_db.exec(QStringLiteral("DELETE FROM auth_failures WHERE failed_at < ?"), {now - 24 * 3600 * 1000LL});
    m_db.exec(QStringLiteral("INSERT INTO auth_failures (subject, failed_at) VALUES (?, ?)"), {subject, now});
}

void AccountStore::clearFailures(const QString& subject)
{
    m_db.exec(QStringLiteral("DELETE FROM auth_failures WHERE subject = ?"), {subject});
}

} // namespace tovik::service
