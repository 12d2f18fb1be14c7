#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

class QTimer;

namespace tovik {

class Session;

// How a backup or a restore check ended. `error` empty means success.
struct BackupOutcome {
    QString error;
    QString path;      // the copy written, or the copy made ready for restoring
    qint64 madeAt = 0; // when the restored copy was made
    int pending = 0;   // rows of the open store not yet sent (restore checks)
};

// Copies of the shop's store: on demand to a folder the user picks, daily into the data
// folder (the last seven kept), and back in from a chosen copy. Copies are written and
// checked on a worker thread, over connections of their own, while the till keeps working;
// only the final swap of a restore happens on this thread, through the session.
class BackupService : public QObject {
    Q_OBJECT

public:
    static constexpr int kKeepDaily = 7;
    using Done = std::function<void(const BackupOutcome&)>;

    explicit BackupService(Session& session, QObject* parent = nullptr);

    // The data folder's copies: <support folder>/backups.
    static QString dailyFolder();
    // Where a replaced store is kept: <support folder>/backups/replaced.
    static QString replacedFolder();
    // The daily copies of one account, newest first.
    static QStringList dailyCopies(qint64 accountId);

    // Checks every half hour (and soon after start) whether today's copy is due.
    void start();
    bool busy() const { return m_busy; }
    // Busy checking a copy for restoring (rather than making one).
    bool checking() const { return m_busy && m_checking; }
    std::optional<QDateTime> lastDaily() const;

    // A copy of the open store into `folder`. `done` runs on this thread unless `receiver` is gone.
    void backUpTo(const QString& folder, QObject* receiver, Done done);
    // Today's copy into the data folder when there is none yet, then the oldest beyond seven go.
    void backUpDailyIfDue(QObject* receiver = nullptr, Done done = {});
    // Copies the chosen file beside the store and checks it; the outcome's path is then handed
    // to restore(), or to discard().
    void checkRestore(const QString& file, QObject* receiver, Done done);
    // Swaps the checked copy in; an empty text on success.
    QString restore(const BackupOutcome& checked);
    void discard(const BackupOutcome& checked);

signals:
    void changed();

private:
    void run(std::function<BackupOutcome()> work, QObject* receiver, Done done);

    Session& m_session;
    QTimer* m_timer = nullptr;
    bool m_busy = false;
    bool m_checking = false;
};

} // namespace tovik
