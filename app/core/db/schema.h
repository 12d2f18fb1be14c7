#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace tovik::schema {

inline constexpr int kVersion = 4;

// The steps that bring a file to the current version. They run inside the caller's
// transaction and raise DbError on the first failing statement.
void create(QSqlDatabase& db);
void upgrade(QSqlDatabase& db, int fromVersion);

// Indexes the store's queries need on a large shop. They change no data, so they are not part
// of a version: a new file gets them at once, an older one after it is open (derived_build.h),
// and no query may depend on one being there (`AppDb::indexedBy`).
struct QueryIndex {
    QString table;
    QString name;
    QString sql;
};
const QList<QueryIndex>& queryIndexes();
QList<QueryIndex> missingQueryIndexes(QSqlDatabase& db);
void ensureQueryIndexes(QSqlDatabase& db);
// The file's own sync bookkeeping (cursors, the name it pushes under); never synced itself.
void ensureSyncState(QSqlDatabase& db);

// The column stamps of the mergeable tables and the table of the store's sync clock; every open
// makes sure of them (a file of an older build gets them empty).
void ensureColumnStamps(QSqlDatabase& db);
// Drops triggers of an older form that run on writes changing nothing they keep; the open makes
// them anew in their current form (call before `totals::ensure`).
void dropIdleTriggers(QSqlDatabase& db);

// Adds a column unless the table already has one of that name, so a step can be re-run
// on a file that already holds part of its effects.
void addColumn(QSqlDatabase& db, const QString& table, const QString& column, const QString& typeAndDefault);

} // namespace tovik::schema
