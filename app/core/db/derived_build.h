#pragma once

// Derived tables (running totals) of a file that lacks them, and the indexes only there for
// speed, are built after the file is open, in short steps that each commit, while the till
// works. The triggers that keep a derived table are on from its creation but count only the
// rows the build has already passed (their rowid at most the build's mark), so every
// row is counted once: by the build when it reaches the row, by the triggers after that.
// A build is ready, and read by the queries, only once its last step has committed.
//
// Adding a derived table: create it and its triggers in the open's transaction (each trigger's
// statements conditioned on `counted`), call `schedule` when the table is new, and add one
// entry to `builds()` naming its source tables with a fill for each.
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tovik::derived {

// A table whose rows a derived build counts, walked in rowid order (the order of its pages).
struct Source {
    const char* table;
    const char* alias;
    // The statements that add the rows of `alias` meeting `where` to the derived tables.
    QStringList (*fill)(const QString& where);
};

struct Build {
    const char* name;
    QList<Source> sources;
    QList<const char*> restart; // what empties its rows, to build them again from nothing
};

// Derived tables of an older build set aside at the open under this prefix; the build drops them.
inline constexpr const char* kSetAsidePrefix = "derived_old_";

// Every derived build, in the order they are made.
const QList<Build>& builds();

// The table that holds each unfinished build's mark per source. Run in the open's transaction.
void createState(QSqlDatabase& db);

// Marks `build` to be filled from the rows its sources hold now (a source without rows is done
// at once). Run in the transaction that creates the build's tables.
void schedule(QSqlDatabase& db, const char* build);

// In a copy of the file (VACUUM INTO may number rows anew): unfinished builds start again from
// empty tables, so the copy never mixes the marks of one numbering with the rows of another.
void restartUnfinished(QSqlDatabase& db);

// SQL truth value: whether the build has counted `row` (NEW, OLD or an alias) of `source`.
QString counted(const char* build, const char* source, const QString& row);

// True when the build is whole (or was never needed), so its tables may be read.
bool ready(QSqlDatabase& db, const char* build);

// Whether anything is left to build: a build not ready or a missing speed index.
bool pending(QSqlDatabase& db);

// The work of all builds and indexes, in rows, and how much of it is done.
struct Work {
    qint64 total = 0;
    qint64 done = 0;
};
Work work(QSqlDatabase& db);

struct StepResult {
    qint64 rows = 0;       // rows of work the step did
    bool finished = false; // nothing is left
};

// The next step, in a transaction of its own: a missing speed index, else the next at most
// `chunkRows` rows of the first unfinished build. Raises DbError.
StepResult step(QSqlDatabase& db, int chunkRows);

} // namespace tovik::derived
