/*
 * Copies the signed-in account's store, on request or once a day, and brings a chosen copy back
 * in. The slow work goes through run(), which moves a closure to a Qt pool thread and reports its
 * BackupOutcome on this object's thread. One busy flag, kept on this thread, lets in one job at a
 * time. A restore takes two calls: checkRestore() stages and checks a copy, then its outcome goes
 * to restore() or discard().
 */
#include "core/backup/backup_service.h"

#include "core/db/app_db.h"
#include "core/session/app_paths.h"
#include "core/session/session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QStorageInfo>
#include <QTimer>
#include <QtConcurrent>

namespace tovik {
namespace {

constexpr int kCheckEveryMs = 30 * 60 * 1000;
constexpr int kFirstCheckMs = 60 * 1000;

// Zero-padded, fixed width and largest unit first, so text order equals time order; dailyCopies()
// relies on this.
QString stamp(const QDateTime& t) { return t.toString(QStringLiteral("yyyyMMdd-HHmmss")); }

// The text right after the number keeps accounts apart: the pattern for account 1 begins with
// pos_1-daily- and cannot match pos_12-daily-.
QString dailyPrefix(qint64 accountId) { return QStringLiteral("pos_%1-daily-").arg(accountId); }

} // namespace

BackupService::BackupService(Session& session, QObject* parent) : QObject(parent), m_session(session) {}

QString BackupService::dailyFolder() { return QDir(AppPaths::supportDir()).filePath(QStringLiteral("backups")); }

QString BackupService::replacedFolder() { return QDir(dailyFolder()).filePath(QStringLiteral("replaced")); }

QStringList BackupService::dailyCopies(qint64 accountId)
{
    QStringList out;
    const QDir dir(dailyFolder());
    // The time in the name sorts as text; newest first.
    for (const QString& name :
         dir.entryList({dailyPrefix(accountId) + QStringLiteral("*.db")}, QDir::Files, QDir::Name | QDir::Reversed))
        out << dir.filePath(name);
    return out;
}

void BackupService::start()
{
    if (m_timer)
        return;
    m_timer = new QTimer(this);
    m_timer->setInterval(kCheckEveryMs);
    connect(m_timer, &QTimer::timeout, this, [this] { backUpDailyIfDue(); });
    m_timer->start();
    QTimer::singleShot(kFirstCheckMs, this, [this] { backUpDailyIfDue(); });
}

std::optional<QDateTime> BackupService::lastDaily() const
{
    if (!m_session.signedIn())
        return std::nullopt;
    const QStringList copies = dailyCopies(m_session.accountId());
    if (copies.isEmpty())
        return std::nullopt;
    // Taken from the newest file's modification time, not from the time in its name.
    return QFileInfo(copies.first()).lastModified();
}

// Callers test m_busy first; run() itself does not. The work runs beside this thread, so its
// closure holds copies of what it needs and leaves the session alone.
void BackupService::run(std::function<BackupOutcome()> work, QObject* receiver, Done done)
{
    m_busy = true;
    emit changed();
    QPointer<QObject> guard(receiver);
    // A QPointer is null both when no receiver was given and when one was destroyed. This flag
    // tells them apart: without a receiver done still runs, with a destroyed one it is skipped.
    const bool hadReceiver = receiver != nullptr;
    auto* watcher = new QFutureWatcher<BackupOutcome>(this);
    connect(watcher, &QFutureWatcher<BackupOutcome>::finished, this, [=, this] {
        const BackupOutcome out = watcher->result();
        watcher->deleteLater();
        // The flags drop before done runs, because done may call restore() at once and that
        // refuses while busy.
        m_busy = false;
        m_checking = false;
        emit changed();
        if (done && (!hadReceiver || guard))
            done(out);
    });
    // Set after the connection, so a job that ends quickly cannot finish unheard.
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

void BackupService::backUpTo(const QString& folder, QObject* receiver, Done done)
{
    if (m_busy || !m_session.signedIn()) {
        if (done)
            done({m_busy ? QStringLiteral("A backup is already being made. Try again in a moment.")
                         : QStringLiteral("Not signed in"),
                  {},
                  0,
                  0});
        return;
    }
    const QString source = m_session.db()->filePath();
    const AppDb::BackupInfo info{m_session.accountId(), m_session.deviceUid(), nowMs(), 0};
    const QString name =
        QStringLiteral("tovik-backup-%1-%2.db").arg(info.accountId).arg(stamp(QDateTime::currentDateTime()));
    const QString target = QDir(folder).filePath(name);
    run(
        [source, target, info, folder] {
            BackupOutcome out;
            // Filled in before the work, so a failed outcome carries a path too; error decides
            // whether the file counts.
            out.path = target;
            const QStorageInfo where(folder);
            if (!QFileInfo(folder).isDir() || !QFileInfo(folder).isWritable()) {
                out.error = QStringLiteral("Cannot write to that folder.");
                return out;
            }
            if (where.isValid() && where.bytesAvailable() < QFileInfo(source).size()) {
                out.error = QStringLiteral("Not enough free space there for the backup.");
                return out;
            }
            try {
                AppDb::writeBackup(source, target, info);
            } catch (const DbError& e) {
                out.error = QStringLiteral("The backup could not be written: ") + e.message();
            }
            return out;
        },
        receiver, std::move(done));
}

void BackupService::backUpDailyIfDue(QObject* receiver, Done done)
{
    // Returns without calling done, as it does below when today's copy exists; done hears only of
    // a copy that was attempted.
    if (m_busy || !m_session.signedIn())
        return;
    const qint64 account = m_session.accountId();
    const QStringList copies = dailyCopies(account);
    const QString today = dailyPrefix(account) + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    // Due or not is read from the newest name: if it begins with the account's prefix and today's
    // local date, there is nothing to do.
    if (!copies.isEmpty() && QFileInfo(copies.first()).fileName().startsWith(today))
        return;
    const QString source = m_session.db()->filePath();
    const AppDb::BackupInfo info{account, m_session.deviceUid(), nowMs(), 0};
    const QString target =
        QDir(dailyFolder())
            .filePath(dailyPrefix(account) + stamp(QDateTime::currentDateTime()) + QStringLiteral(".db"));
    run(
        [source, target, info, account] {
            BackupOutcome out;
            out.path = target;
            QDir().mkpath(dailyFolder());
            try {
                AppDb::writeBackup(source, target, info);
            } catch (const DbError& e) {
                out.error = QStringLiteral("The daily backup could not be written: ") + e.message();
                // Leaving here keeps the older copies when no new one could be made.
                return out;
            }
            // Listed again after the write, so the new copy counts as one of the seven. With eight
            // files, indexes 0 to 7, index 7, the oldest, is removed.
            const QStringList all = dailyCopies(account);
            for (qsizetype i = kKeepDaily; i < all.size(); ++i)
                QFile::remove(all[i]);
            return out;
        },
        receiver, std::move(done));
}

void BackupService::checkRestore(const QString& file, QObject* receiver, Done done)
{
    if (m_busy || !m_session.signedIn()) {
        if (done)
            done({m_busy ? QStringLiteral("A backup is being made. Try again in a moment.")
                         : QStringLiteral("Not signed in"),
                  {},
                  0,
                  0});
        return;
    }
    const qint64 account = m_session.accountId();
    const QString staged = m_session.db()->filePath() + QStringLiteral(".restoring");
    // Set before run(), whose first changed() then already finds checking() true; the finished
    // handler clears it.
    m_checking = true;
    const QString live = m_session.db()->filePath();
    run(
        [file, staged, account, live] {
            BackupOutcome out;
            // QFile::copy does not overwrite, so a staged copy left from an earlier check must go
            // first. SQLite could replay a stale journal of the same name into the new copy.
            for (const QString& s : QStringList{staged, staged + QStringLiteral("-journal")})
                QFile::remove(s);
            // The chosen file is only read: the checks run on a copy of it, which is also what
            // gets swapped in.
            if (!QFile::copy(file, staged)) {
                out.error = QStringLiteral("The backup file could not be read.");
                return out;
            }
            try {
                out.madeAt = AppDb::checkBackup(staged, account).madeAt;
                // Counted last, so sales rung up while a large copy was checked are in it. Without
                // the count nothing is restored: unsent rows would be lost unannounced.
                try {
                    out.pending = AppDb::pendingCountIn(live);
                } catch (const DbError&) {
                    // The new text says that the open store failed, not the chosen file; the outer
                    // catch then cleans up.
                    throw DbError(QStringLiteral("The current data file could not be read."));
                }
                // Set only once both steps have passed; restore() and discard() take an empty path
                // as nothing staged.
                out.path = staged;
            } catch (const DbError& e) {
                // The caller gets no path on failure, so the staged files are removed here.
                QFile::remove(staged);
                QFile::remove(staged + QStringLiteral("-journal"));
                out.error = e.message();
            }
            return out;
        },
        receiver, std::move(done));
}

QString BackupService::restore(const BackupOutcome& checked)
{
    if (!checked.error.isEmpty() || checked.path.isEmpty())
        return QStringLiteral("Nothing to restore");
    if (m_busy) {
        // A copy being read from the live file (the daily one, started meanwhile) must end first.
        discard(checked);
        return QStringLiteral("A backup is being made. Try again in a moment.");
    }
    const QString aside = QDir(replacedFolder())
                              .filePath(QStringLiteral("pos_%1-before-restore-%2.db")
                                            .arg(m_session.accountId())
                                            .arg(stamp(QDateTime::currentDateTime())));
    const QString why = m_session.restoreStore(checked.path, aside);
    // A failed swap uses up the checked copy: trying again needs a new checkRestore().
    if (!why.isEmpty())
        discard(checked);
    emit changed();
    return why;
}

void BackupService::discard(const BackupOutcome& checked)
{
    if (!checked.path.isEmpty())
        QFile::remove(checked.path);
}

} // namespace tovik
