// Schema of the service database and its upgrades, applied in order under one lock so that
// instances starting together upgrade it once.
#include "service_db.h"

#include <QStringList>

namespace tovik::service {

namespace {

QStringList version1(ServiceDb::Kind kind)
{
    const QString key = kind == ServiceDb::Kind::Sqlite ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                                        : QStringLiteral("BIGSERIAL PRIMARY KEY");
    return {
        QStringLiteral("CREATE TABLE accounts (id ") + key
            + QStringLiteral(", phone TEXT NOT NULL UNIQUE, phone_display TEXT NOT NULL,"
                             " name TEXT NOT NULL, shop_name TEXT NOT NULL, email TEXT,"
                             " email_verified INTEGER NOT NULL DEFAULT 0, password_hash TEXT NOT NULL,"
                             " sms_balance INTEGER NOT NULL DEFAULT 0, blocked INTEGER NOT NULL DEFAULT 0,"
                             " change_seq BIGINT NOT NULL DEFAULT 0, created_at BIGINT NOT NULL)"),
        QStringLiteral("CREATE INDEX accounts_email ON accounts (email)"),
        QStringLiteral("CREATE TABLE devices (account_id BIGINT NOT NULL, device_uid TEXT NOT NULL,"
                       " verified_at BIGINT NOT NULL, PRIMARY KEY (account_id, device_uid))"),
        QStringLiteral("CREATE TABLE sessions (token_hash TEXT PRIMARY KEY, account_id BIGINT NOT NULL,"
                       " device_uid TEXT NOT NULL, device_name TEXT NOT NULL, created_at BIGINT NOT NULL)"),
        QStringLiteral("CREATE INDEX sessions_account ON sessions (account_id, device_uid)"),
        QStringLiteral("CREATE TABLE challenges (id TEXT PRIMARY KEY, purpose TEXT NOT NULL,"
                       " channel TEXT NOT NULL, destination TEXT NOT NULL, account_id BIGINT,"
                       " payload TEXT NOT NULL, code_hash TEXT NOT NULL, attempts INTEGER NOT NULL DEFAULT 0,"
                       " sends INTEGER NOT NULL, sent_at BIGINT NOT NULL, expires_at BIGINT NOT NULL)"),
        QStringLiteral("CREATE INDEX challenges_expiry ON challenges (expires_at)"),
        QStringLiteral("CREATE TABLE sends (destination TEXT NOT NULL, sent_at BIGINT NOT NULL)"),
        QStringLiteral("CREATE INDEX sends_destination ON sends (destination, sent_at)"),
        QStringLiteral("CREATE TABLE auth_failures (subject TEXT NOT NULL, failed_at BIGINT NOT NULL)"),
        QStringLiteral("CREATE INDEX auth_failures_subject ON auth_failures (subject, failed_at)"),
        QStringLiteral("CREATE TABLE sync_rows (account_id BIGINT NOT NULL, tbl TEXT NOT NULL,"
                       " row_id TEXT NOT NULL, updated_at BIGINT NOT NULL, seq BIGINT NOT NULL,"
                       " data TEXT NOT NULL, PRIMARY KEY (account_id, tbl, row_id))"),
        QStringLiteral("CREATE INDEX sync_rows_order ON sync_rows (account_id, tbl, seq)"),
    };
}

// Paid SMS: one row per message the till asked for, keyed by the till's request key so a
// retried request is answered from its row instead of being sent again.
QStringList version2(ServiceDb::Kind kind)
{
    const QString key = kind == ServiceDb::Kind::Sqlite ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                                        : QStringLiteral("BIGSERIAL PRIMARY KEY");
    return {
        QStringLiteral("CREATE TABLE sms_messages (id ") + key
            + QStringLiteral(", account_id BIGINT NOT NULL, request_key TEXT, kind TEXT NOT NULL,"
                             " phone TEXT NOT NULL, text TEXT NOT NULL, parts INTEGER NOT NULL,"
                             " status TEXT NOT NULL, detail TEXT, created_at BIGINT NOT NULL, done_at BIGINT)"),
        QStringLiteral("CREATE UNIQUE INDEX sms_messages_key ON sms_messages (account_id, request_key)"),
        QStringLiteral("CREATE INDEX sms_messages_account ON sms_messages (account_id, created_at)"),
    };
}

// Who last wrote each synced row, so a pull leaves out what the puller itself sent.
QStringList version3() { return {QStringLiteral("ALTER TABLE sync_rows ADD COLUMN origin TEXT NOT NULL DEFAULT ''")}; }

// SMS credit purchases, online or by a manual transfer an operator approves. A payment moves
// from "pending" to "paid" or "rejected" once; the move and the credits are one transaction.
QStringList version4(ServiceDb::Kind kind)
{
    const QString key = kind == ServiceDb::Kind::Sqlite ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                                        : QStringLiteral("BIGSERIAL PRIMARY KEY");
    return {
        QStringLiteral("CREATE TABLE payments (id ") + key
            + QStringLiteral(", reference TEXT NOT NULL UNIQUE, account_id BIGINT NOT NULL,"
                             " package_id TEXT NOT NULL, sms_count BIGINT NOT NULL, amount_cents BIGINT NOT NULL,"
                             " currency TEXT NOT NULL, method TEXT NOT NULL, status TEXT NOT NULL,"
                             " pay_account BIGINT, txn_id TEXT, payer_name TEXT, payer_account TEXT, note TEXT,"
                             " proof_file TEXT, gateway_txn TEXT, status_note TEXT, decided_by TEXT,"
                             " decided_at BIGINT, created_at BIGINT NOT NULL)"),
        QStringLiteral("CREATE INDEX payments_account ON payments (account_id, created_at)"),
        QStringLiteral("CREATE INDEX payments_status ON payments (status, created_at)"),
    };
}

// The ranges of positions each push gave out, with when: a till's cursor names its range's time,
// so positions given again after the database was put back from an older backup are told apart.
QStringList version5(ServiceDb::Kind kind)
{
    const QString now = kind == ServiceDb::Kind::Sqlite
                            ? QStringLiteral("CAST(strftime('%s', 'now') AS INTEGER) * 1000")
                            : QStringLiteral("CAST(EXTRACT(EPOCH FROM now()) * 1000 AS BIGINT)");
    return {
        QStringLiteral("CREATE TABLE sync_positions (account_id BIGINT NOT NULL, first_seq BIGINT NOT NULL,"
                       " last_seq BIGINT NOT NULL, issued_at BIGINT NOT NULL, PRIMARY KEY (account_id, first_seq))"),
        // The positions given so far form one range, dated now.
        QStringLiteral("INSERT INTO sync_positions (account_id, first_seq, last_seq, issued_at)"
                       " SELECT id, 1, change_seq, ")
            + now + QStringLiteral(" FROM accounts WHERE change_seq > 0")};
}

// The first answer of each changing request, by its request key, so a repeat of it (a lost
// answer the client's network layer sent again) is answered without running it twice.
// Made only if missing, so a database that already has it (from before a renumbering) upgrades.
QStringList version6()
{
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS request_answers (lookup TEXT PRIMARY KEY, body_digest TEXT NOT NULL,"
                       " status INTEGER NOT NULL, answer TEXT NOT NULL, created_at BIGINT NOT NULL)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS request_answers_age ON request_answers (created_at)"),
    };
}

// The clock of each device of an account as last measured, so every till of the shop can say
// when one of them is wrong.
QStringList version7()
{
    return {QStringLiteral("CREATE TABLE device_clocks (account_id BIGINT NOT NULL, device_uid TEXT NOT NULL,"
                           " device_name TEXT NOT NULL, offset_ms BIGINT NOT NULL, seen_at BIGINT NOT NULL,"
                           " PRIMARY KEY (account_id, device_uid))")};
}

} // namespace

void ServiceDb::_migrate()
{
    const QList<QStringList> versions = {version1(m_kind), version2(m_kind), version3(), version4(m_kind),
                                         version5(m_kind), version6(),       version7()};
    Transaction tx(*this);
    if (m_kind == Kind::Postgres)
        scalar(QStringLiteral("SELECT pg_advisory_xact_lock(730501)"));
    _run(QStringLiteral("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)"));
    const int current = scalar(QStringLiteral("SELECT value FROM meta WHERE key = 'schema_version'")).toInt();
    if (current > versions.size())
        throw DbFailure("the database was made by a newer version of the service");
    for (int v = current; v < versions.size(); ++v) {
        for (const QString& statement : versions[v])
            _run(statement);
    }
    if (current != versions.size()) {
        exec(QStringLiteral("DELETE FROM meta WHERE key = 'schema_version'"));
        exec(QStringLiteral("INSERT INTO meta (key, value) VALUES ('schema_version', ?)"),
             {QString::number(versions.size())});
    }
    tx.commit();
}

} // namespace tovik::service
