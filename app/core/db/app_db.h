#pragma once

#include "core/db/db_util.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <memory>
#include <optional>

namespace tovik {

// The open store of one shop account: one SQLite file, every query and write on it.
// Writes bump `changes` after they commit; views of the store listen to `changed`.
class AppDb : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kSettingsId = "00000000-0000-0000-0000-000000000001";

    // The folder in which account files are opened by name (fixed at start-up).
    static void setDatabaseFolder(const QString& folder);
    static QString databaseFolder();
    static QString fileNameFor(qint64 accountId);

    // Opens, creating or upgrading, the account's file. Raises DbError; on failure the file
    // is left as it was.
    static std::unique_ptr<AppDb> open(qint64 accountId, const QString& deviceId);
    // Same, for a file at an explicit path.
    static std::unique_ptr<AppDb> openFile(const QString& path, const QString& deviceId);

    ~AppDb() override;
    void close();
    bool isOpen() const;

    QString deviceId() const { return m_deviceId; }
    QString filePath() const { return m_path; }
    int changes() const { return m_changes; }
    void _bump();

    Rows staffList();
    std::optional<Row> settingsRow();
    void saveSettings(const QVariantMap& values);

    // --- Sync (rows that travel between the devices of the account) ---
    // At most `limit` rows of a synced table that hold a change not yet sent.
    Rows unsentRows(const QString& table, int limit);
    // Stores pulled rows in one transaction; a mergeable table keeps a newer local row.
    void applyPulled(const QString& table, const Rows& rows);
    // Marks sent rows as sent unless they were written again after they were read.
    void markSynced(const QString& table, const Rows& rows);
    // Rows of all synced tables not yet sent.
    int pendingCount();

    // Low-level helpers for the store's own operations. Values are always bound, never
    // spliced into the SQL text.
    Rows select(const QString& sql, const QVariantList& args = {});
    std::optional<Row> selectOne(const QString& sql, const QVariantList& args = {});
    QVariant scalar(const QString& sql, const QVariantList& args = {});
    int exec(const QString& sql, const QVariantList& args = {});
    QSqlDatabase& connection() { return m_db; }

    // One write transaction; rolls back unless committed. Nested use is not supported.
    class Transaction {
    public:
        explicit Transaction(AppDb& db);
        ~Transaction();
        void commit();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

    private:
        AppDb& m_db;
        bool m_done = false;
    };

signals:
    void changed(int changes);

private:
    AppDb(QSqlDatabase db, QString connectionName, QString path, QString deviceId);
    QSqlQuery prepared(const QString& sql, const QVariantList& args);

    QSqlDatabase m_db;
    QString m_connectionName;
    QString m_path;
    QString m_deviceId;
    int m_changes = 0;
};

} // namespace tovik
