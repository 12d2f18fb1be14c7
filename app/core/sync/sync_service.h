#pragma once

#include "core/db/db_util.h"
#include "core/db/store_worker.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <utility>

class QTimer;

namespace tovik {

class AppDb;
class ApiResult;
class Session;

// Keeps this device's store in step with the account's other devices: pushes unsent rows,
// then pulls what changed elsewhere. One pass at a time; every failure ends up in
// `lastError` (none when the device was merely offline), never in an exception.
class SyncService : public QObject {
    Q_OBJECT

public:
    static constexpr int kIntervalMs = 120000;
    static constexpr int kPushBatch = 200;
    // A push request stays well below what the service takes in one body (8 MB), however long
    // the rows' texts are.
    static constexpr qint64 kPushBytes = 1024 * 1024;
    static constexpr int kMinApiVersion = 8;
    // After a pass that pulled at least this many rows the store refreshes its statistics.
    static constexpr qint64 kOptimizeAfterRows = 5000;
    // A till clock further than this from the service's makes the status say so.
    static constexpr qint64 kClockToleranceMs = 2 * 60 * 1000;
    // Pull pages decoded ahead of the store at most (each at most 1,000 rows of every table).
    static constexpr int kPagesAhead = 8;
    // Rows a store job takes from the pages waiting (a whole page at least): the till's writes
    // (a sale) wait behind one job at most.
    static constexpr qsizetype kRowsPerJob = 4000;

    explicit SyncService(Session& session, QObject* parent = nullptr);
    ~SyncService() override;

    void start();
    void syncNow();
    void refreshPending();
    void dispose();

    bool busy() const { return m_busy; }
    std::optional<QDateTime> lastSync() const { return m_lastSync; }
    std::optional<QString> lastError() const { return m_lastError; }
    int pending() const { return m_pending; }
    // Rows the last pass's pull stored (rows this till sent itself are not pulled back).
    qint64 lastPulledRows() const { return m_pulledRows; }
    // How far this till's clock is ahead of the service's (negative: behind), from the last ping.
    std::optional<qint64> clockOffsetMs() const { return m_clockOffsetMs; }
    // The warning for a till clock that is wrong by more than two minutes; empty otherwise.
    QString clockWarning() const;
    // One sentence for each other till of the shop whose clock the service last found more
    // than two minutes off (within the last day), names and figures isolated.
    QStringList shopClockWarnings() const;
    // This till's warning (if any), then the others'.
    QStringList clockWarnings() const;
    bool started() const { return m_timer != nullptr; }

    // Where a pass spent its time: in this till's store (reading, encoding and writing rows on the
    // worker), decoding pull pages, and in requests to the service, from sending to the answer.
    // Pull pages are pipelined, so these overlap there; the wall time minus the store's is what
    // the till waited for the service with nothing of its own to do.
    struct PassTimes {
        qint64 wallNs = 0;
        qint64 storeNs = 0;
        qint64 requestNs = 0;
        qint64 decodeNs = 0; // pull pages decoded beside the store, on a thread of the pool
        int requests = 0;
    };
    // The last pass that ended, by its push and its pull (the ping and the end count in neither).
    PassTimes lastPush() const { return m_lastPush; }
    PassTimes lastPull() const { return m_lastPull; }

signals:
    void changed();

private:
    void pingDone(const ApiResult& r, qint64 sentAtMs);
    struct PushBatch {
        QByteArray body;          // the request's JSON text
        QMap<QString, Rows> sent; // id and updated_at of the rows in the request, by table
        int rows = 0;
    };
    // Runs a job on the held store's worker and continues with its answer on this thread; a
    // store failure (or the store closing) ends the pass.
    void runInStore(StoreWorker::Job job, std::function<void(const QVariant&)> then);
    void countPending(AppDb* db, std::function<void()> then);
    void pushNext();
    void pushDone(const ApiResult& r, const std::shared_ptr<PushBatch>& batch);
    void loadState(std::function<void()> then);
    // The service lost rows this file holds (it was put back from an older copy): everything is
    // sent again and pulled from the start.
    void serviceRestored(std::function<void()> then);
    QJsonObject cursorsToSend() const;
    void startPull();
    void pullNext();
    void pullDone(const ApiResult& r);
    struct DecodedPage;
    void storeWaiting();
    void succeed();
    void failWith(const QString& message, bool network = false);
    void endPass();
    AppDb* store();

    Session& m_session;
    QPointer<AppDb> m_store; // held for the whole pass
    QTimer* m_timer = nullptr;
    bool m_listening = false;
    bool m_busy = false;
    std::optional<QDateTime> m_lastSync;
    std::optional<QString> m_lastError;
    int m_pending = 0;
    std::optional<qint64> m_clockOffsetMs;
    QList<QPair<QString, qint64>> m_otherClocks; // device name, offset, from the last ping
    QHash<QString, QString> m_cursors;           // cursor text by table, as stored with the last page
    QHash<QString, QString> m_askCursors;        // what the next pull asks from
    QString m_origin;
    QString m_pushed; // the service's position of the last rows it took from this till
    qint64 m_pushBytes = kPushBytes;
    bool m_again = false; // run another pass right after this one
    qint64 m_pulledRows = 0;
    bool m_decoding = false;                               // a pull page is being decoded
    bool m_storing = false;                                // a store job of pull pages is under way
    QList<std::shared_ptr<DecodedPage>> m_waiting;         // decoded pages, in order, for the next store job
    bool m_askLater = false;                               // the next page is asked for once the store takes some
    std::optional<std::pair<QString, bool>> m_pullFailure; // a later page's failure, reported after them
    quint64 m_pass = 0;                                    // moves when a pass ends
    enum class Phase { None, Push, Pull };
    Phase m_phase = Phase::None;
    PassTimes m_push, m_pull, m_lastPush, m_lastPull;
    QElapsedTimer m_phaseClock;
    PassTimes* times() { return m_phase == Phase::Push ? &m_push : m_phase == Phase::Pull ? &m_pull : nullptr; }
    void enterPhase(Phase phase);
    qint64 requestStarted() const;
    void requestEnded(qint64 startedNs);
};

} // namespace tovik
