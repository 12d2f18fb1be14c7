/*
 * Copies a store file into a backup, checks such a copy before it is restored and counts a store's
 * unsent rows, each over a short-lived connection of its own. A backup is built under a temporary
 * name, given its backup_info row and renamed last. The check reads that row back and, once
 * nothing is refused, drops the table, so it changes the file it is given.
 */
#include "core/db/app_db.h"

#include "core/db/derived_build.h"
#include "core/db/schema.h"
#include "core/sync/sync_tables.h"

#include <QFile>
#include <QSqlError>
#include <QUuid>

namespace tovik {
namespace {

// A connection of its own for one thread and one file, removed when it goes.
class OwnConnection {
public:
    explicit OwnConnection(const QString& path)
        : m_name(QStringLiteral("backup-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        // The random name matters because addDatabase replaces a connection whose name is already
        // in use.
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(path);
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!m_db.open())
            throw DbError(m_db.lastError().text());
    }
    ~OwnConnection()
    {
        m_db.close();
        // Qt wants no handle left when a name is removed, so the member is emptied first. Queries
        // from run must be gone too, so callers declare them after the connection.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    OwnConnection(const OwnConnection&) = delete;
    OwnConnection& operator=(const OwnConnection&) = delete;

    QSqlQuery run(const QString& sql, const QVariantList& args = {})
    {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            throw DbError(q.lastError().text());
        for (const QVariant& a : args)
            q.addBindValue(a);
        if (!q.exec())
            throw DbError(q.lastError().text());
        return q;
    }

    QSqlDatabase& db() { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
};

const QString kNotBackup = QStringLiteral("This file is not a Tovik POS backup, or it is damaged.");

bool hasSqliteHeader(const QString& path)
{
    QFile f(path);
    // The header is 15 characters and a zero byte; length 16 takes in the literal's own
    // terminator. A shorter file fails the comparison.
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3", 16);
}

// A refusal worded for the user, as opposed to what SQLite says about a file it cannot read.
struct Refused {
    QString why;
};

} // namespace

void AppDb::writeBackup(const QString& source, const QString& target, const BackupInfo& info)
{
    if (QFile::exists(target))
        throw DbError(QStringLiteral("%1 already exists").arg(target));
    const QString part = target + QStringLiteral(".part");
    // VACUUM INTO refuses a target that already has content, so a leftover of an interrupted run
    // goes first.
    QFile::remove(part);
    try {
        {
            OwnConnection src(source);
            // One read transaction over the live file: a snapshot, whatever is written meanwhile.
            src.run(QStringLiteral("VACUUM INTO ?"), {part});
        }
        OwnConnection copy(part);
        // A single self-contained file; the commit below puts every page of it on disk.
        copy.run(QStringLiteral("PRAGMA journal_mode=DELETE"));
        copy.run(QStringLiteral("PRAGMA synchronous=FULL"));
        copy.run(QStringLiteral("BEGIN IMMEDIATE"));
        derived::restartUnfinished(copy.db());
        copy.run(QStringLiteral("CREATE TABLE backup_info (account_id INTEGER NOT NULL, device_id TEXT, "
                                "made_at INTEGER NOT NULL, schema_version INTEGER NOT NULL)"));
        copy.run(QStringLiteral("INSERT INTO backup_info VALUES (?, ?, ?, ?)"),
                 {info.accountId, info.deviceId, info.madeAt, schema::kVersion});
        copy.run(QStringLiteral("COMMIT"));
    } catch (const DbError&) {
        // Unwinding has closed both connections by now, so nothing here still holds the partial
        // file.
        QFile::remove(part);
        QFile::remove(part + QStringLiteral("-journal"));
        throw;
    }
    // QFile::rename does not overwrite, so a target that appeared since the check at the top stays
    // and this call fails.
    if (!QFile::rename(part, target)) {
        QFile::remove(part);
        throw DbError(QStringLiteral("Could not name the copy %1").arg(target));
    }
}

AppDb::BackupInfo AppDb::checkBackup(const QString& path, qint64 accountId)
{
    BackupInfo info;
    try {
        OwnConnection db(path);
        const QString damaged = QStringLiteral("This backup is damaged and cannot be restored.");
        QSqlQuery check;
        try {
            check = db.run(QStringLiteral("PRAGMA integrity_check"));
        } catch (const DbError&) {
            // SQLite could not even walk it: a database file with broken pages is damaged, anything
            // else is not a backup.
            if (hasSqliteHeader(path))
                throw Refused{damaged};
            throw;
        }
        if (!check.next() || check.value(0).toString() != QLatin1String("ok"))
            throw Refused{damaged};
        // A read still open would make the DROP TABLE below fail as locked, so each query is
        // finished once its row is read.
        check.finish();
        QSqlQuery version = db.run(QStringLiteral("PRAGMA user_version"));
        info.schemaVersion = version.next() ? version.value(0).toInt() : 0;
        version.finish();
        if (info.schemaVersion > schema::kVersion)
            throw Refused{QStringLiteral("This backup was made by a newer version of Tovik POS. Update the app "
                                         "first.")};
        QSqlQuery has = db.run(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                                              "('backup_info', 'sales', 'settings')"));
        // Table names are unique, so 3 means all are there; a store file without backup_info
        // counts 2 and is refused. So is version 0, SQLite's default where none was set.
        if (info.schemaVersion < 1 || !has.next() || has.value(0).toInt() != 3)
            throw Refused{kNotBackup};
        has.finish();
        QSqlQuery row = db.run(QStringLiteral("SELECT account_id, device_id, made_at FROM backup_info"));
        if (!row.next())
            throw Refused{kNotBackup};
        info.accountId = row.value(0).toLongLong();
        info.deviceId = row.value(1).toString();
        info.madeAt = row.value(2).toLongLong();
        row.finish();
        if (info.accountId != accountId)
            throw Refused{QStringLiteral("This backup belongs to another shop account.")};
        // What is restored is the shop's store as it was, nothing more.
        db.run(QStringLiteral("PRAGMA journal_mode=DELETE"));
        db.run(QStringLiteral("DROP TABLE backup_info"));
    } catch (const Refused& r) {
        throw DbError(r.why);
    } catch (const DbError&) {
        // SQLite's own wording is replaced here, which is why refusals with a more exact sentence
        // travel as Refused.
        throw DbError(kNotBackup);
    }
    return info;
}

int AppDb::pendingCountIn(const QString& path)
{
    OwnConnection db(path);
    int total = 0;
    for (const SyncTable& t : syncTables()) {
        // Only synced is tested, so rows marked deleted count as well: 3 unsent in one table and 2
        // in another give 5. The table name is spliced in because SQL cannot bind identifiers.
        QSqlQuery q = db.run(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE synced = 0").arg(t.name));
        if (q.next())
            total += q.value(0).toInt();
    }
    return total;
}

} // namespace tovik
