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

QSqlQuery prepared(QSqlDatabase& db, const QString& sql, const QVariantList& args)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw failure("prepare failed", query.lastError().text(), sql);
    for (const QVariant& arg : args)
        query.addBindValue(arg);
    if (!query.exec())
        throw failure("query failed", query.lastError().text(), sql);
    return query;
}

} // namespace

ServiceDb::ServiceDb() : m_name(QStringLiteral("service-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

ServiceDb::~ServiceDb()
{
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

void ServiceDb::open(const QString& url)
{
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
}

void ServiceDb::_run(const QString& sql)
{
    QSqlQuery query(m_db);
    if (!query.exec(sql))
        throw failure("query failed", query.lastError().text(), sql);
}

DbRows ServiceDb::select(const QString& sql, const QVariantList& args)
{
    QSqlQuery query = prepared(m_db, sql, args);
    DbRows rows;
    while (query.next()) {
        const QSqlRecord record = query.record();
        DbRow row;
        for (int i = 0; i < record.count(); ++i)
            row.insert(record.fieldName(i), query.value(i));
        rows.append(row);
    }
    return rows;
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
    QSqlQuery query = prepared(m_db, sql, args);
    return query.next() ? query.value(0) : QVariant();
}

int ServiceDb::exec(const QString& sql, const QVariantList& args)
{
    return prepared(m_db, sql, args).numRowsAffected();
}

ServiceDb::Transaction::Transaction(ServiceDb& db) : m_db(db)
{
    m_db._run(m_db.m_kind == Kind::Sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
}

ServiceDb::Transaction::~Transaction()
{
    if (!m_done) {
        QSqlQuery query(m_db.m_db);
        query.exec(QStringLiteral("ROLLBACK"));
    }
}

void ServiceDb::Transaction::commit()
{
    m_db._run(QStringLiteral("COMMIT"));
    m_done = true;
}

} // namespace tovik::service
