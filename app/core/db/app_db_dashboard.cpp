// A read-only connection for the reports and the dashboard, read off the event loop.
#include "core/db/app_db.h"

#include <QSqlError>
#include <QUuid>

namespace tovik {

std::unique_ptr<AppDb> AppDb::openReader(const QString& path)
{
    const QString name = QStringLiteral("appdb-reader-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    // No schema steps here: the till's own connection made the file current. A missing file
    // must not be created empty.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_READONLY"));
    if (!db.open()) {
        const QString why = QStringLiteral("Cannot open %1: %2").arg(path, db.lastError().text());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw DbError(why);
    }
    try {
        execOrThrow(db, QStringLiteral("PRAGMA query_only=1"));
        execOrThrow(db, QStringLiteral("PRAGMA cache_size=-32768"));
    } catch (const DbError&) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw;
    }
    return std::unique_ptr<AppDb>(new AppDb(db, name, path, QString()));
}

} // namespace tovik
