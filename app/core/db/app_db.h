#pragma once

#include "core/db/db_util.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QJsonArray;

namespace tovik {

struct CartLine;
struct CsvImportPreview;
struct CsvProductRow;
class StoreWorker;
class DerivedBuilder;
namespace totals {
struct Bucket;
}

// Filters of the product list; an empty search matches everything.
struct ProductQuery {
    ProductQuery(QString search = QString(), QString category = QString(), bool lowOnly = false, int limit = 300)
        : search(std::move(search)), category(std::move(category)), lowOnly(lowOnly), limit(limit)
    {
    }
    QString search;
    QString category;
    bool lowOnly;
    int limit;
};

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
    // A second connection to a file `primary` has open (schema already current), for use on
    // the thread that calls this; its writes bump `primary`'s change counter.
    static std::unique_ptr<AppDb> attach(const QString& path, const QString& deviceId, AppDb* primary);

    // The thread with its own connection that runs this store's long work (made on first use;
    // not for attached connections).
    StoreWorker& worker();
    // A read-only connection to an open account's file for a worker thread: no schema steps,
    // no writes. Use and destroy it on the thread that opened it.
    static std::unique_ptr<AppDb> openReader(const QString& path);

    ~AppDb() override;
    void close();
    bool isOpen() const;

    QString deviceId() const { return m_deviceId; }
    QString filePath() const { return m_path; }
    int changes() const { return m_changes; }
    void _bump();

    // --- What an older file still lacks (derived tables, speed indexes), built after the open ---
    // Starts building it on a thread of its own; once per store, nothing when all is there.
    void startBuilds();
    // Builds what is left on this connection before returning (tools, tests, benchmarks).
    void finishBuilds();
    bool buildsPending() const { return m_buildPending; }
    int buildPercent() const { return m_buildPercent; }
    QString buildError() const { return m_buildError; }
    void _buildProgress(int percent, bool finished, const QString& error);
    // Whether the derived build `name` is whole, so its tables may be read.
    bool derivedReady(const char* name);
    // "INDEXED BY <index>" when the file has the index yet, else nothing.
    QString indexedBy(const char* index);

    Rows staffList();
    std::optional<Row> settingsRow();
    // Writes settings into the one settings row. `edited` empty: every value given is an edit.
    // Otherwise only that setting is; the other values only fill a row made here, as never
    // edited, so what another till set wins over them.
    void saveSettings(const QVariantMap& values, const QString& edited = {});

    // --- Sync (rows that travel between the devices of the account) ---
    // At most `limit` rows of a synced table that hold a change not yet sent.
    Rows unsentRows(const QString& table, int limit);
    // Stores pulled rows in one transaction; a mergeable table keeps a newer local row. Inside
    // the caller's transaction the rows are part of it: on a failure the caller rolls it back,
    // and after its commit it bumps `changes` (a view told earlier could read the rows before).
    void applyPulled(const QString& table, const Rows& rows);
    // The same for rows as a pull page holds them, decoded JSON objects (no map per row).
    void applyPulledJson(const QString& table, const QJsonArray& rows);
    // Unsent rows of a table as a push sends them, at most `limit`: each row's compact JSON object
    // written straight from the stored values (the column stamps as stored) and appended to
    // `json`, comma separated, while `fits(bytes the row adds)` allows; the id and updated_at of
    // each go to `sent`, for `markSyncedAll`. Answers how many were appended.
    int unsentJson(const QString& table, int limit, const std::function<bool(qsizetype)>& fits, QByteArray& json,
                   Rows& sent);
    // While one lives, commits of this connection do not wait for the disk (WAL with synchronous
    // NORMAL: still all or nothing, in order). Only for what the service holds anyway: pulled
    // pages with their cursors, marks of rows sent. A power cut can lose the last of them, which
    // the next pass pulls or sends again; the next commit that does wait takes them along.
    class RefetchableCommits {
    public:
        explicit RefetchableCommits(AppDb& db);
        ~RefetchableCommits();
        RefetchableCommits(const RefetchableCommits&) = delete;
        RefetchableCommits& operator=(const RefetchableCommits&) = delete;

    private:
        AppDb& m_db;
        bool m_set;
    };
    // Marks sent rows as sent unless they were written again after they were read.
    void markSynced(const QString& table, const Rows& rows);
    // The same for the rows of several tables (by name), in one transaction.
    void markSyncedAll(const QMap<QString, Rows>& rowsByTable);
    // Rows of all synced tables not yet sent.
    int pendingCount();
    // The newest edit stamp pulled from the service (0 before the first pull).
    qint64 pulledHigh();

    // What this copy of the shop file knows of its sync: the service's cursors per table, the
    // name it pushes under, kept in the file itself so they always describe its rows.
    QHash<QString, QString> syncState();
    // Sets each value; an empty value removes its entry. One transaction (or part of the caller's).
    void setSyncState(const QHash<QString, QString>& values);
    void clearSyncState();
    // Every synced row is to be sent again (the service lost what this file holds).
    void markAllUnsent();

    // Low-level helpers for the store's own operations. Values are always bound, never
    // spliced into the SQL text.
    Rows select(const QString& sql, const QVariantList& args = {});
    std::optional<Row> selectOne(const QString& sql, const QVariantList& args = {});
    QVariant scalar(const QString& sql, const QVariantList& args = {});
    int exec(const QString& sql, const QVariantList& args = {});
    QSqlDatabase& connection() { return m_db; }

    // ---- Clock -------------------------------------------------------------------------
    // The store's own "now" for business times; replaceable so tests can cross midnight.
    qint64 _now() const;
    void setNowFunction(std::function<qint64()> now);

    // ---- Sales, returns and voids ------------------------------------------------------
    struct ReturnValue {
        double amount = 0;
        double disc = 0;
        double priceTotal = 0;
        double tax = 0;
    };
    // (sale_items.id, quantity) in the order they are to be returned.
    using ReturnQuantities = QList<QPair<QString, double>>;

    Row completeSale(const QString& cashier, const QString& customerId, const QList<CartLine>& lines,
                     const QString& paymentMethod, bool taxInclusive, double billDiscount, double tendered,
                     double defaultRate);
    QString _nextInvoiceNo(qint64 timeMs);
    // True when voided now, false when it already was. Raises DbError for an unknown sale.
    bool voidSale(const QString& saleId);
    // Totals "amount", "credit_adj", "cash" of this return, or none when nothing was returned.
    // Raises DbError ("This sale was voided", "Cannot return more than was sold"); then
    // nothing is written.
    std::optional<Row> returnItems(const QString& saleId, const ReturnQuantities& quantities, const QString& note,
                                   bool restock);
    QMap<QString, double> returnedQty(const QString& saleId);
    Rows saleItems(const QString& saleId);
    Rows saleReturns(const QString& saleId);
    Rows sales(qint64 fromMs, qint64 toMs);
    Row _move(const QString& productId, double qty, const QString& reason, const QVariant& refId = QVariant());
    static ReturnValue returnValue(const Row& sale, const Row& item, double qty);
    static QString voidId(const QString& saleId, const QString& suffix = QString());
    // What went back on one sale in all, from its rows (app_db_undone.cpp): "twice" when tills
    // that did not see each other gave back more than the sale was (a line beyond its quantity,
    // returns beyond the total, more paid out than was paid, a return and a void, two voids),
    // with "voids", "items_sold", "items_back", "total", "returned", "counted_returned" (what
    // the figures count back), "paid", "paid_out" and "credit_back".
    Row saleUndone(const QString& saleId);
    // Adds "undone_twice" (0 or 1) and "counted_returned" to rows of `sales` (with their
    // "voided", "returned", "returns" and "repeated").
    void _markUndone(Rows& sales);
    // Shortest decimal text that always has a fractional part: 17 -> "17.0".
    static QString decimalText(double value);

    // ---- Catalogue ---------------------------------------------------------------------
    Rows products(const ProductQuery& query = {});
    std::optional<Row> productByBarcode(const QString& code);
    bool barcodeTaken(const QString& code, const QString& ownId = QString());
    void saveProduct(const Row& row, bool isNew, double stockChange);
    void deleteProduct(const QString& id);
    QStringList categories();
    std::optional<Row> productById(const QString& id);
    // Adds "Barcode already used" to preview rows whose barcode another product carries.
    void markTakenBarcodes(CsvImportPreview& preview);
    // Writes every row without problems, each new product with its opening stock move, in
    // one transaction: all or, on any failure (a barcode taken meanwhile), nothing.
    int importProducts(const QList<CsvProductRow>& rows);

    // ---- Customers and suppliers -------------------------------------------------------
    Rows customers(const QString& search = QString());
    // Every customer's id and name, by name: for pickers that show no balance.
    Rows customerNames();
    QString saveCustomer(const Row& row);
    void deleteCustomer(const QString& id);
    Rows customerLedger(const QString& customerId);
    void receivePayment(const QString& customerId, double amount);
    Rows suppliers(const QString& search = QString());
    QString saveSupplier(const Row& row);
    void deleteSupplier(const QString& id);
    Rows supplierLedger(const QString& supplierId);
    void paySupplier(const QString& supplierId, const QString& note, double amount);

    // ---- Purchases ---------------------------------------------------------------------
    // `paid` none means paid in full; it is clamped to 0..total.
    void addPurchase(const QString& note, std::optional<double> paid, const QString& productId,
                     const QString& supplierId, double cost, double qty);
    Rows purchaseHistory();

    // ---- Cash book ---------------------------------------------------------------------
    void addCash(const QString& category, bool isIn, const QString& note, double amount);
    Rows cashEntries(qint64 fromMs, qint64 toMs);
    Row cashSummary(qint64 fromMs, qint64 toMs);

    // ---- History -----------------------------------------------------------------------
    // The sale with that invoice number (typed or scanned, any case), as a row of `sales`.
    std::optional<Row> saleByInvoice(const QString& invoiceNo);
    // The period's cash entries summed per type and category ("type", "category", "amount",
    // "entries"), the largest first within each type.
    Rows cashByCategory(qint64 fromMs, qint64 toMs);

    // ---- Staff -------------------------------------------------------------------------
    QString saveStaff(const Row& row);
    void deleteStaff(const QString& id);

    // ---- Reports -----------------------------------------------------------------------
    struct DayFigures {
        QDate day;
        double profit = 0;
        double sales = 0;
    };
    Row report(qint64 fromMs, qint64 toMs);
    QList<DayFigures> dailySeries();
    double receivables();
    Row stockValue();

    // ---- Backups (app_db_backup.cpp) ----------------------------------------------------
    // What a backup file says about itself (its table backup_info).
    struct BackupInfo {
        qint64 accountId = 0;
        QString deviceId;
        qint64 madeAt = 0;
        int schemaVersion = 0;
    };
    // A consistent copy of the store file at `source` (SQLite's own online copy, so the till
    // may keep writing meanwhile) written to `target`, which must not exist yet. Runs on any
    // thread over a connection of its own; the copy appears under its name only once whole
    // and on disk. Raises DbError.
    static void writeBackup(const QString& source, const QString& target, const BackupInfo& info);
    // Checks a copy made ready for restoring (integrity, schema version, account) and strips
    // what only backups carry. Raises DbError with a sentence for the user.
    static BackupInfo checkBackup(const QString& path, qint64 accountId);
    // Rows not yet sent in the store file at `path`, over a connection of its own (any thread).
    static int pendingCountIn(const QString& path);

    // Writers of this process waiting to begin a transaction. SQLite lets a writer that keeps
    // committing starve one that waits, so the build after the open steps aside while this is
    // above 0.
    static int writersWaiting();

    // One write transaction; rolls back unless committed. Inside another one it is a savepoint,
    // so its work commits with the outer transaction or not at all.
    class Transaction {
    public:
        explicit Transaction(AppDb& db);
        ~Transaction();
        void commit();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

    private:
        AppDb& m_db;
        int m_level = 0;
        bool m_done = false;
    };

signals:
    void changed(int changes);
    // The build after the open moved on, finished or failed.
    void buildChanged();

private:
    AppDb(QSqlDatabase db, QString connectionName, QString path, QString deviceId);
    QSqlQuery prepared(const QString& sql, const QVariantList& args);
    // A statement prepared once per connection and kept (forward only); the caller binds every
    // value and finishes it.
    QSqlQuery& _cached(const QString& sql);
    template <class Source> void _applyPulled(const QString& table, const Source& rows);
    // Inserts a row whose keys are checked against the table's own columns.
    void _insert(const char* table, const Row& row, const char* conflict = "");
    // A copy of a new row with its id (a new one when it has none), stamped now, synced 0.
    Row _stamped(const Row& row);
    // Writes the given columns of a row of a mergeable table: a new row whole, an existing one
    // only where a value changed, each changed column stamped by `_editStamp` (the others keep
    // their stamps). `edited`: the only columns of a new row that are edits; its other columns
    // count as never edited, so any other till's value of them wins. Answers the row's id.
    QString _writeMergeable(const char* table, const Row& row, const std::optional<QStringList>& edited = std::nullopt);
    // The stamp of a local edit of a row last changed at `replacedAt`.
    qint64 _editStamp(qint64 replacedAt);
    // A new cash-book row; callers add the party and reference columns they need.
    Row _cashRow(bool isIn, const QString& category, double amount, const QString& note, qint64 time);
    QString _saveParty(const char* table, const Row& row);
    void _softDelete(const char* table, const QString& id, bool alsoInactive = false);
    // A period's ten best sellers by quantity, each row with the period's line profit beside it.
    Rows topLines(const QList<totals::Bucket>& buckets, qint64 fromMs, qint64 toMs);

    QSqlDatabase m_db;
    QString m_connectionName;
    QString m_path;
    QString m_deviceId;
    int m_changes = 0;
    std::function<qint64()> m_now;
    // Prepared inserts of the store's writes, reused; cleared before the connection closes.
    QHash<QString, QSqlQuery> m_inserts;
    // Kept statements of `_cached`; a map, so a reference stays good while others are added.
    std::map<QString, QSqlQuery> m_statements;
    // Set on an attached connection: the store whose counter its writes move.
    AppDb* m_primary = nullptr;
    std::unique_ptr<StoreWorker> m_worker;
    std::unique_ptr<DerivedBuilder> m_builder;
    bool m_buildPending = false;
    int m_buildPercent = 0;
    QString m_buildError;
    int m_txDepth = 0;
};

} // namespace tovik
