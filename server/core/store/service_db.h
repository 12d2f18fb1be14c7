#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <stdexcept>

namespace tovik::service {

using DbRow = QVariantMap;
using DbRows = QList<DbRow>;

class DbFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one connection of this process to the service database, SQLite or PostgreSQL.
// Values are always bound, never spliced into SQL text.
class ServiceDb {
public:
    enum class Kind { Sqlite, Postgres };

    ServiceDb();
    ~ServiceDb();
    ServiceDb(const ServiceDb&) = delete;
    ServiceDb& operator=(const ServiceDb&) = delete;

    // "sqlite:PATH" or "postgresql://USER[:PASSWORD]@HOST[:PORT]/DB". Creates or upgrades
    // the schema. Throws DbFailure with a reason.
    void open(const QString& url, unsigned statementTimeoutSeconds = 0);
    Kind kind() const { return m_kind; }

    DbRows select(const QString& sql, const QVariantList& args = {});
    std::optional<DbRow> selectOne(const QString& sql, const QVariantList& args = {});
    QVariant scalar(const QString& sql, const QVariantList& args = {});
    // Hands each row of a select to `each` as it is read, without building maps, until it
    // answers false.
    void forEach(const QString& sql, const QVariantList& args, const std::function<bool(const QSqlQuery&)>& each);
    // Answers the number of rows changed.
    int exec(const QString& sql, const QVariantList& args = {});
    // A statement that cannot be prepared (ANALYZE), run as it is.
    void run(const QString& sql) { _run(sql, m_inTransaction == 0); }

    // "(?, ?, ...)" for a row of `columns` values, `rows` times, comma separated: for statements
    // that write or look up many rows at once.
    static QString placeholders(int columns, int rows);

    // A write transaction: SQLite takes its write lock at once, so concurrent instances
    // queue instead of failing on upgrade. Rolls back unless committed. Inside another one it
    // is a savepoint: its own failure undoes only its own writes.
    class Transaction {
    public:
        explicit Transaction(ServiceDb& db);
        ~Transaction();
        void commit();

    private:
        ServiceDb& m_db;
        int m_depth = 0; // 0: the outermost
        bool m_done = false;
    };

private:
    void _migrate();
    void _run(const QString& sql, bool retry = true);
    // Statements are prepared once and reused: on PostgreSQL each preparation is a round trip.
    QSqlQuery& _exec(const QString& sql, const QVariantList& args, bool retry = true);
    // After a failure outside a transaction: reopens a connection the server dropped
    // (a PostgreSQL restart, say). True when the statement is worth trying again.
    bool _reconnect();

    QSqlDatabase m_db;
    QHash<QString, QSqlQuery> m_statements;
    int m_inTransaction = 0;
    QString m_name;
    Kind m_kind = Kind::Sqlite;
    unsigned m_statementTimeout = 0;
    void _limitStatements();
};

} // namespace tovik::service
