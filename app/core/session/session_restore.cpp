#include "core/session/session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tovik {
namespace {

// SQLite's companions of a database file; a write-ahead log left beside a file that is not
// its own would be replayed into it.
const QStringList kCompanions{QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

bool moveWithCompanions(const QString& from, const QString& to)
{
    if (!QFile::rename(from, to))
        return false;
    for (const QString& c : kCompanions)
        if (QFile::exists(from + c)) {
            QFile::remove(to + c);
            QFile::rename(from + c, to + c);
        }
    return true;
}

} // namespace

qint64 Session::accountId() const { return static_cast<qint64>(m_user.value(QStringLiteral("id")).toDouble()); }

QString Session::restoreStore(const QString& staged, const QString& aside)
{
    if (!m_db)
        return QStringLiteral("Not signed in");
    const QString live = m_db->filePath();
    const QString device = m_db->deviceId();
    QDir().mkpath(QFileInfo(aside).absolutePath());
    // Closing the last connection folds the write-ahead log into the file.
    closeStore();
    auto reopen = [&](const QString& why) {
        try {
            m_db = AppDb::openFile(live, device);
        } catch (const DbError&) {
        }
        notify();
        return why;
    };
    if (!moveWithCompanions(live, aside))
        return reopen(QStringLiteral("The current data file could not be moved aside."));
    if (!QFile::rename(staged, live)) {
        moveWithCompanions(aside, live);
        return reopen(QStringLiteral("The backup could not be put in place."));
    }
    try {
        m_db = AppDb::openFile(live, device);
    } catch (const DbError& e) {
        QFile::remove(live);
        moveWithCompanions(aside, live);
        return reopen(QStringLiteral("The restored file could not be opened: ") + e.message());
    }
    // The restored file keeps its own cursors (as of the backup), so what is newer comes back
    // from the service; under a new name, so do the rows this till sent after the backup.
    try {
        m_db->setSyncState({{QStringLiteral("origin"), QString()}});
    } catch (const DbError& e) {
        qWarning("Restore: the sync name could not be renewed: %s", qPrintable(e.message()));
    }
    applySettingsFromDb();
    refreshStaff(); // locks when the person at work is not in the backup
    notify();       // every view follows the new file
    return {};
}

} // namespace tovik
