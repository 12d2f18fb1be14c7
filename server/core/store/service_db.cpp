#include "service_db.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QUuid>

namespace tovik::service {

namespace {

DbFailure failure(const char* what, const QString& detail, const QString& sql = {})
{
    QString text = QLatin1String(what) + QStringLiteral(": ") + detail;
    if (!sql.isEmpty())
        text += QStringLiteral(" in ") + sql;
    return DbFailure(text.toStdString());
}

} // namespace

ServiceDb::ServiceDb() : m_name(QStringLiteral("service-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

ServiceDb::~ServiceDb()
{
    m_statements.clear();
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

void ServiceDb::open(const QString& url, unsigned statementTimeoutSeconds)
{
    m_statementTimeout = statementTimeoutSeconds;
    if (url.startsWith(QLatin1String("sqlite:"))) {
        m_kind = Kind::Sqlite;
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(url.mid(7));
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    } else if (url.startsWith(QLatin1String("postgresql://")) || url.startsWith(QLatin1String("postgres://"))) {
        m_kind = Kind::Postgres;
        const QUrl parsed(url);
        if (!parsed.isValid() || parsed.host().isEmpty() || parsed.path().size() < 2)
            throw DbFailure("the PostgreSQL address needs a host and a database name");
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        m_db.setHostName(parsed.host());
        m_db.setPort(parsed.port(5432));
        m_db.setDatabaseName(parsed.path().mid(1));
        m_db.setUserName(parsed.userName());
        // Without a password in the address libpq falls back to PGPASSWORD or ~/.pgpass.
        if (!parsed.password().isEmpty())
            m_db.setPassword(parsed.password());
    } else {
        throw DbFailure("the database must be sqlite:PATH or postgresql://USER@HOST:PORT/DB");
    }
    if (!m_db.open())
        throw failure("cannot open the database", m_db.lastError().text());
    if (m_kind == Kind::Sqlite) {
        _run(QStringLiteral("PRAGMA journal_mode=WAL"));
        _run(QStringLiteral("PRAGMA synchronous=FULL"));
    }
    _migrate();
    _limitStatements();
}

// A statement that runs away holds one thread and one connection, not the service for good.
void ServiceDb::_limitStatements()
{
    if (m_kind == Kind::Postgres && m_statementTimeout > 0)
        _run(QStringLiteral("SET statement_timeout = %1").arg(qulonglong(m_statementTimeout) * 1000), false);
}

void ServiceDb::_run(const QString& sql, bool retry)
{
    QSqlQuery query(m_db);
    if (query.exec(sql))
        return;
    const QString error = query.lastError().text();
    if (retry && _reconnect() && QSqlQuery(m_db).exec(sql))
        return;
    throw failure("query failed", error, sql);
}

bool ServiceDb::_reconnect()
{
    if (m_inTransaction > 0 || m_kind != Kind::Postgres)
        return false;
    if (QSqlQuery(m_db).exec(QStringLiteral("SELECT 1")))
        return false; // the connection is fine; the statement itself failed
    m_statements.clear();
    m_db.close();
    if (!m_db.open())
        return false;
    try {
        _limitStatements();
    } catch (const DbFailure&) {
        return false;
    }
    return true;
}

QSqlQuery& ServiceDb::_exec(const QString& sql, const QVariantList& args, bool retry)
{
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        QSqlQuery query(m_db);
        query.setForwardOnly(true);
        if (!query.prepare(sql)) {
            if (retry && _reconnect())
                return _exec(sql, args, false);
            throw failure("prepare failed", query.lastError().text(), sql);
        }
        it = m_statements.insert(sql, query);
    }
    QSqlQuery& query = *it;
    for (qsizetype i = 0; i < args.size(); ++i)
        query.bindValue(int(i), args[i]);
    if (!query.exec()) {
        const QString error = query.lastError().text();
        m_statements.erase(it);
        if (retry && _reconnect())
            return _exec(sql, args, false);
        throw failure("query failed", error, sql);
    }
    return query;
}

DbRows ServiceDb::select(const QString& sql, const QVariantList& args)
{
    QSqlQuery& query = _exec(sql, args);
    DbRows rows;
    while (query.next()) {
        const QSqlRecord record = query.record();
        DbRow row;
        for (int i = 0; i < record.count(); ++i)
            row.insert(record.fieldName(i), query.value(i));
        rows.append(row);
    }
    query.finish();
    return rows;
}

void ServiceDb::forEach(const QString& sql, const QVariantList& args, const std::function<bool(const QSqlQuery&)>& each)
{
    QSqlQuery& query = _exec(sql, args);
    // Finished even when `each` throws, so the statement holds no read snapshot afterwards.
    struct Finish {
        QSqlQuery& q;
        ~Finish() { q.finish(); }
    } finish{query};
    while (query.next() && each(query)) {
    }
}

std::optional<DbRow> ServiceDb::selectOne(const QString& sql, const QVariantList& args)
{
    const DbRows rows = select(sql, args);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QVariant ServiceDb::scalar(const QString& sql, const QVariantList& args)
{
    QSqlQuery& query = _exec(sql, args);
    const QVariant value = query.next() ? query.value(0) : QVariant();
    query.finish();
    return value;
}

int ServiceDb::exec(const QString& sql, const QVariantList& args)
{
    QSqlQuery& query = _exec(sql, args);
    const int changed = query.numRowsAffected();
    query.finish();
    return changed;
}

QString ServiceDb::placeholders(int columns, int rows)
{
    QString one = QStringLiteral("(");
    for (int c = 0; c < columns; ++c)
        one += c ? QStringLiteral(", ?") : QStringLiteral("?");
    one += QLatin1Char(')');
    QString out;
    out.reserve((one.size() + 2) * rows);
    for (int r = 0; r < rows; ++r) {
        if (r)
            out += QStringLiteral(", ");
        out += one;
    }
    return out;
}

ServiceDb::Transaction::Transaction(ServiceDb& db) : m_db(db), m_depth(db.m_inTransaction)
{
    m_db._run(m_depth > 0                   ? QStringLiteral("SAVEPOINT nested_%1").arg(m_depth)
              : m_db.m_kind == Kind::Sqlite ? QStringLiteral("BEGIN IMMEDIATE")
                                            : QStringLiteral("BEGIN"));
    ++m_db.m_inTransaction;
}

ServiceDb::Transaction::~Transaction()
{
    if (!m_done) {
        QSqlQuery query(m_db.m_db);
        if (m_depth > 0) {
            query.exec(QStringLiteral("ROLLBACK TO SAVEPOINT nested_%1").arg(m_depth));
            query.exec(QStringLiteral("RELEASE SAVEPOINT nested_%1").arg(m_depth));
        } else {
            query.exec(QStringLiteral("ROLLBACK"));
        }
        --m_db.m_inTransaction;
    }
}

void ServiceDb::Transaction::commit()
{
    // Never retried: a COMMIT on a fresh connection would succeed without committing anything.
    m_db._run(m_depth > 0 ? QStringLiteral("RELEASE SAVEPOINT nested_%1").arg(m_depth) : QStringLiteral("COMMIT"),
              false);
    m_done = true;
    --m_db.m_inTransaction;
}

} // namespace tovik::service
