/*
 * Derives the installation's file locations from one support folder, so redirecting that folder
 * moves the databases, the preferences and the older preferences location together.
 */
#include "core/session/app_paths.h"

#include "core/session/pref_store.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tovik {
namespace {
QString g_override;
}

QString AppPaths::supportDir()
{
    if (!g_override.isEmpty())
        return g_override;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void AppPaths::setSupportDirForTesting(const QString& dir) { g_override = dir; }

QString AppPaths::databasesDir() { return QDir(supportDir()).filePath(QStringLiteral("databases")); }

QString AppPaths::prefsFile() { return QDir(supportDir()).filePath(QString::fromLatin1(PrefStore::kFileName)); }

QString AppPaths::oldPrefsFile()
{
    // cleanPath drops a trailing slash first: without it, absolutePath of "/a/b/" would give
    // "/a/b", not the parent "/a".
    const QString parent = QFileInfo(QDir::cleanPath(supportDir())).absolutePath();
    return QDir(parent).filePath(QStringLiteral("kelvora/") + QString::fromLatin1(PrefStore::kFileName));
}

} // namespace tovik
