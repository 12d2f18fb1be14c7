// Column stamps of the mergeable rows and the store's clock mark, added to any file on open.
#include "core/db/db_util.h"
#include "core/db/schema.h"

#include <QSqlError>
#include <QSqlQuery>

namespace tovik::schema {

void ensureColumnStamps(QSqlDatabase& db)
{
    // Which columns of a row were last edited before its updated_at (JSON, column -> ms); NULL
    // on every row written before, which counts as one edit of all its columns.
    for (const char* table : {"products", "customers", "suppliers", "staff", "settings"})
        addColumn(db, QString::fromLatin1(table), QStringLiteral("col_stamps"), QStringLiteral("TEXT"));
    // The newest stamp pulled from the service, which a local edit always passes.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS sync_meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL)")))
        throw DbError(QStringLiteral("Schema step failed: %1").arg(q.lastError().text()));
}

} // namespace tovik::schema
