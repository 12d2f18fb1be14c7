#include "core/db/app_db.h"

#include "core/db/derived_build.h"
#include "core/db/derived_builder.h"
#include "core/db/report_totals.h"
#include "core/db/schema.h"
#include "core/db/shop_settings.h"
#include "core/db/store_worker.h"

#include <QDir>
#include <QSqlError>
#include <QSqlRecord>
#include <QUuid>

#include <atomic>

namespace tovik {
namespace {

QString g_databaseFolder;

int userVersion(QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        throw DbError(QStringLiteral("Cannot read the schema version: %1").arg(q.lastError().text()));
    return q.value(0).toInt();
}

Row rowOf(const QSqlQuery& q)
{
    Row row;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        row.insert(rec.fieldName(i), q.value(i));
    return row;
}

} // namespace

void AppDb::setDatabaseFolder(const QString& folder) { g_databaseFolder = folder; }

QString AppDb::databaseFolder() { return g_databaseFolder; }

QString AppDb::fileNameFor(qint64 accountId) { return QStringLiteral("pos_%1.db").arg(accountId); }

std::unique_ptr<AppDb> AppDb::open(qint64 accountId, const QString& deviceId)
{
    if (g_databaseFolder.isEmpty())
        throw DbError(QStringLiteral("The database folder is not set"));
    return openFile(QDir(g_databaseFolder).filePath(fileNameFor(accountId)), deviceId);
}

std::unique_ptr<AppDb> AppDb::openFile(const QString& path, const QString& deviceId)
{
    const QString name = QStringLiteral("appdb-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    auto fail = [&](const QString& why) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw DbError(why);
    };
    if (!db.open())
        fail(QStringLiteral("Cannot open %1: %2").arg(path, db.lastError().text()));

    bool pending = false;
    try {
        execOrThrow(db, QStringLiteral("PRAGMA synchronous=FULL"));
        // Reading the version, the steps and the new version form one transaction.
        execOrThrow(db, QStringLiteral("BEGIN IMMEDIATE"));
        try {
            const int version = userVersion(db);
            if (version == 0)
                schema::create(db);
            else if (version < schema::kVersion)
                schema::upgrade(db, version);
            if (version <= schema::kVersion)
                schema::ensureSyncState(db);
            // Only what the file needs to be right runs here. Indexes are only for speed: a new
            // file gets them at once (its tables are empty), an older one after the open, and
            // the derived totals of an older file are filled then too (derived_build.h).
            if (version == 0)
                schema::ensureQueryIndexes(db);
            if (version <= schema::kVersion) {
                schema::ensureColumnStamps(db);
                schema::dropIdleTriggers(db);
                totals::ensure(db);
            }
            if (version != schema::kVersion)
                execOrThrow(db, QStringLiteral("PRAGMA user_version=%1").arg(schema::kVersion));
            execOrThrow(db, QStringLiteral("COMMIT"));
        } catch (...) {
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            throw;
        }
        // WAL with FULL sync: a committed sale survives a crash or power cut right after
        // commit. Switched on only after a successful upgrade, so a failed one leaves the file
        // exactly as it was.
        execOrThrow(db, QStringLiteral("PRAGMA journal_mode=WAL"));
        // Balances and reports revisit the same index pages; 32 MB keeps them in memory.
        execOrThrow(db, QStringLiteral("PRAGMA cache_size=-32768"));
        pending = derived::pending(db);
    } catch (const DbError& e) {
        fail(e.message());
    }
    std::unique_ptr<AppDb> out(new AppDb(db, name, path, deviceId));
    out->m_buildPending = pending;
    return out;
}

std::unique_ptr<AppDb> AppDb::attach(const QString& path, const QString& deviceId, AppDb* primary)
{
    const QString name = QStringLiteral("appdb-w-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    try {
        if (!db.open())
            throw DbError(QStringLiteral("Cannot open %1: %2").arg(path, db.lastError().text()));
        execOrThrow(db, QStringLiteral("PRAGMA synchronous=FULL"));
        execOrThrow(db, QStringLiteral("PRAGMA cache_size=-32768"));
    } catch (const DbError&) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw;
    }
    std::unique_ptr<AppDb> out(new AppDb(db, name, path, deviceId));
    out->m_primary = primary;
    return out;
}

void AppDb::startBuilds()
{
    if (!m_buildPending || m_builder || m_primary || !isOpen())
        return;
    m_builder = std::make_unique<DerivedBuilder>(*this, m_path, m_deviceId);
}

void AppDb::finishBuilds()
{
    m_builder.reset();
    while (!derived::step(m_db, 50000).finished) {
    }
    _buildProgress(100, true, QString());
}

void AppDb::_buildProgress(int percent, bool finished, const QString& error)
{
    m_buildPercent = percent;
    m_buildError = error;
    m_buildPending = !finished;
    emit buildChanged();
}

bool AppDb::derivedReady(const char* name) { return derived::ready(m_db, name); }

QString AppDb::indexedBy(const char* index)
{
    const bool there = scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'index' AND "
                                             "name = ?)"),
                              {QLatin1String(index)})
                           .toBool();
    return there ? QStringLiteral("INDEXED BY ") + QLatin1String(index) : QString();
}

StoreWorker& AppDb::worker()
{
    if (!isOpen())
        throw DbError(QStringLiteral("The store is closed"));
    if (!m_worker)
        m_worker = std::make_unique<StoreWorker>(*this, m_path, m_deviceId);
    return *m_worker;
}

AppDb::AppDb(QSqlDatabase db, QString connectionName, QString path, QString deviceId)
    : m_db(std::move(db)), m_connectionName(std::move(connectionName)), m_path(std::move(path)),
      m_deviceId(std::move(deviceId))
{
}

AppDb::~AppDb() { close(); }

void AppDb::close()
{
    if (m_connectionName.isEmpty())
        return;
    // The build's step and the worker's job under way finish first; their connections close
    // with them.
    m_builder.reset();
    m_worker.reset();
    m_inserts.clear();
    m_statements.clear();
    // SQLite keeps its query planner's statistics up to date where it sees a need.
    if (!m_primary)
        QSqlQuery(m_db).exec(QStringLiteral("PRAGMA optimize"));
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connectionName.clear();
}

bool AppDb::isOpen() const { return !m_connectionName.isEmpty() && m_db.isOpen(); }

void AppDb::_bump()
{
    if (m_primary) {
        // An attached connection on its own thread: the screens follow the primary store.
        QMetaObject::invokeMethod(m_primary, &AppDb::_bump, Qt::QueuedConnection);
        return;
    }
    ++m_changes;
    emit changed(m_changes);
}

QSqlQuery AppDb::prepared(const QString& sql, const QVariantList& args)
{
    if (!isOpen())
        throw DbError(QStringLiteral("The store is closed"));
    return runOrThrow(m_db, sql, args);
}

Rows AppDb::select(const QString& sql, const QVariantList& args)
{
    QSqlQuery q = prepared(sql, args);
    Rows rows;
    // Column names once per result, not once per row.
    const QSqlRecord rec = q.record();
    QStringList names;
    for (int i = 0; i < rec.count(); ++i)
        names << rec.fieldName(i);
    while (q.next()) {
        Row row;
        for (int i = 0; i < names.size(); ++i)
            row.insert(names[i], q.value(i));
        rows.append(row);
    }
    return rows;
}

std::optional<Row> AppDb::selectOne(const QString& sql, const QVariantList& args)
{
    QSqlQuery q = prepared(sql, args);
    if (!q.next())
        return std::nullopt;
    return rowOf(q);
}

QVariant AppDb::scalar(const QString& sql, const QVariantList& args)
{
    QSqlQuery q = prepared(sql, args);
    return q.next() ? q.value(0) : QVariant();
}

int AppDb::exec(const QString& sql, const QVariantList& args)
{
    QSqlQuery q = prepared(sql, args);
    return q.numRowsAffected();
}

namespace {
std::atomic<int> g_writersWaiting{0};
} // namespace

int AppDb::writersWaiting() { return g_writersWaiting.load(); }

AppDb::Transaction::Transaction(AppDb& db) : m_db(db), m_level(db.m_txDepth)
{
    if (m_level == 0) {
        ++g_writersWaiting;
        try {
            m_db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        } catch (...) {
            --g_writersWaiting;
            throw;
        }
        --g_writersWaiting;
    } else {
        m_db.exec(QStringLiteral("SAVEPOINT tx%1").arg(m_level));
    }
    ++m_db.m_txDepth;
}

AppDb::Transaction::~Transaction()
{
    if (!m_done) {
        QSqlQuery q(m_db.m_db);
        if (m_level == 0) {
            q.exec(QStringLiteral("ROLLBACK"));
        } else {
            q.exec(QStringLiteral("ROLLBACK TO tx%1").arg(m_level));
            q.exec(QStringLiteral("RELEASE tx%1").arg(m_level));
        }
        --m_db.m_txDepth;
    }
}

void AppDb::Transaction::commit()
{
    m_db.exec(m_level == 0 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE tx%1").arg(m_level));
    m_done = true;
    --m_db.m_txDepth;
}

Rows AppDb::staffList()
{
    return select(QStringLiteral("SELECT * FROM staff WHERE deleted = 0 ORDER BY name COLLATE NOCASE"));
}

std::optional<Row> AppDb::settingsRow()
{
    return selectOne(QStringLiteral("SELECT * FROM settings WHERE id = ?"), {QString::fromLatin1(kSettingsId)});
}

void AppDb::saveSettings(const QVariantMap& values, const QString& edited)
{
    // Only the known setting columns may be written; anything else is a programming error.
    const QStringList& allowed = shopSettingKeys();
    Row row{{QStringLiteral("id"), QString::fromLatin1(kSettingsId)}};
    Transaction tx(*this);
    const bool exists = settingsRow().has_value();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!allowed.contains(it.key()))
            throw DbError(QStringLiteral("Unknown setting column %1").arg(it.key()));
        if (exists && !edited.isEmpty() && it.key() != edited)
            continue;
        // A null QString would bind as NULL; an unset setting is stored as ''.
        const QString text = it.value().toString();
        row.insert(it.key(), text.isNull() ? QStringLiteral("") : text);
    }
    // Only the settings that changed get a new stamp, so edits of different settings on two
    // tills both survive.
    if (exists || edited.isEmpty())
        _writeMergeable("settings", row);
    else
        _writeMergeable("settings", row, QStringList{edited});
    tx.commit();
    _bump();
}

} // namespace tovik
