#pragma once

#include <QString>
#include <QStringList>

namespace tovik {

class SecretStore;

// The folders where an older build's SQLite binding kept its files, resolved against the
// working directory and the program's folder (the same folder once).
QStringList oldDatabaseFolders();

// Creates "databases" under the support directory, makes it the store's folder and, once
// per installation (".migrated"), copies account files of older builds into it.
void _useFixedDatabaseFolder(const QStringList& oldFolders = oldDatabaseFolders());

// Copies an older build's preferences over ours when they hold a sign-in and ours do not.
void _migrateOldPrefs(SecretStore& secrets);

} // namespace tovik
