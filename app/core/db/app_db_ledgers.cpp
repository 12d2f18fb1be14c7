// Reading the store away from the user-interface thread.
#include "core/db/app_db.h"

#include <QAtomicInteger>
#include <QSqlError>
#include <QSqlQuery>

namespace tovik {

std::unique_ptr<AppDb> AppDb::openReader(const QString& path)
{
    static QAtomicInteger<quint64> counter;
    const QString name = QStringLiteral("appdb-reader-%1").arg(counter.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    // WAL lets this connection read while the till writes on its own.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        const QString why = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw DbError(QStringLiteral("Cannot open %1: %2").arg(path, why));
    }
    QSqlQuery(db).exec(QStringLiteral("PRAGMA query_only=1"));
    return std::unique_ptr<AppDb>(new AppDb(db, name, path, QString()));
}

} // namespace tovik
