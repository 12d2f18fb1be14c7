/*
 * Brings data left by an older build into the places used now. One part points the store at a
 * fixed database folder and copies old account files into it until a marker file exists. The other
 * replaces the preferences file when the old one holds a sign-in and the current setup doesn't.
 * Both copy, so the old files stay where they are.
 */
#include "core/startup/startup_migration.h"

#include "core/db/app_db.h"
#include "core/session/app_paths.h"
#include "core/session/pref_store.h"
#include "core/session/secret_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tovik {
namespace {

const QString kOldRelativeFolder = QStringLiteral("kelvora_data/databases");

bool fileHoldsToken(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Looks for the stored key's name anywhere in the raw bytes, without parsing the file or
    // checking the value.
    return f.readAll().contains(PrefStore::storedKey(QStringLiteral("token")).toUtf8());
}

} // namespace

QStringList oldDatabaseFolders()
{
    QStringList folders;
    const QStringList bases = {QDir::currentPath(), QCoreApplication::applicationDirPath()};
    for (const QString& base : bases) {
        const QString folder = QDir::cleanPath(QDir(base).absoluteFilePath(kOldRelativeFolder));
        if (!folders.contains(folder))
            folders << folder;
    }
    return folders;
}

void _useFixedDatabaseFolder(const QStringList& oldFolders)
{
    const QString target = AppPaths::databasesDir();
    QDir().mkpath(target);
    // Set before the marker check, because the store needs its folder also when there is nothing
    // left to copy.
    AppDb::setDatabaseFolder(target);

    const QDir targetDir(target);
    const QString marker = targetDir.filePath(QStringLiteral(".migrated"));
    if (QFile::exists(marker))
        return;

    QStringList seen;
    for (const QString& folder : oldFolders) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty() || seen.contains(canonical))
            continue; // missing, or the same folder reached twice
        seen << canonical;
        const QDir dir(canonical);
        const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo& entry : entries) {
            const QString name = entry.fileName();
            if (!name.startsWith(QLatin1String("pos_")) || !name.endsWith(QLatin1String(".db")))
                continue;
            const QString dest = targetDir.filePath(name);
            // A file already in the target wins, so a later old folder can't replace an account
            // file copied from an earlier one.
            if (QFile::exists(dest))
                continue;
            if (!QFile::copy(entry.absoluteFilePath(), dest))
                qWarning("Could not copy %s into %s", qPrintable(entry.absoluteFilePath()), qPrintable(target));
        }
    }
    // Written last: a start that stops during the copy copies again next time.
    QSaveFile f(marker);
    if (f.open(QIODevice::WriteOnly)) {
        f.write("1");
        f.commit();
    }
}

void _migrateOldPrefs(SecretStore& secrets)
{
    const QString newFile = AppPaths::prefsFile();
    const QString oldFile = AppPaths::oldPrefsFile();
    if (!QFile::exists(oldFile))
        return;
    // Our sign-in token lives in the credential store; one still in the file counts too.
    if (QFile::exists(newFile) && (fileHoldsToken(newFile) || secrets.read(QStringLiteral("token"))))
        return;
    if (!fileHoldsToken(oldFile))
        return;
    QDir().mkpath(QFileInfo(newFile).absolutePath());
    // QFile::copy and QFile::rename don't overwrite, so a leftover .tmp is removed first and the
    // current file just before the rename. Copying to .tmp first means a failed copy leaves the
    // current preferences intact.
    QFile::remove(newFile + QStringLiteral(".tmp"));
    if (!QFile::copy(oldFile, newFile + QStringLiteral(".tmp")))
        return;
    QFile::remove(newFile);
    QFile::rename(newFile + QStringLiteral(".tmp"), newFile);
}

} // namespace tovik
