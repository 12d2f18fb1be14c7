#include "core/db/derived_build.h"

#include "core/db/db_util.h"
#include "core/db/report_totals.h"
#include "core/db/schema.h"

#include <QSqlError>
#include <QSqlQuery>

namespace tovik::derived {
namespace {

QSqlQuery run(QSqlDatabase& db, const QString& sql, const QVariantList& args = {}) { return runOrThrow(db, sql, args); }

qint64 count(QSqlDatabase& db, const QString& sql, const QVariantList& args = {})
{
    QSqlQuery q = run(db, sql, args);
    return q.next() ? q.value(0).toLongLong() : 0;
}

// Tables set aside at the open, to be dropped.
QStringList setAside(QSqlDatabase& db)
{
    QSqlQuery q = run(db,
                      QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND substr(name, 1, "
                                     "?) = ?"),
                      {int(qstrlen(kSetAsidePrefix)), QLatin1String(kSetAsidePrefix)});
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// A file of a newer build may not have the table; it has nothing of ours to finish then.
bool hasState(QSqlDatabase& db)
{
    return count(db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = "
                                    "'derived_marks')"))
           != 0;
}

const Build* buildNamed(const QString& name)
{
    for (const Build& b : builds())
        if (name == QLatin1String(b.name))
            return &b;
    return nullptr;
}

// The mark of a build's source as a value the fill statements read: names are our own
// constants, never outside input.
QString markOf(const Build& b, const Source& s, const char* column)
{
    return QStringLiteral("(SELECT %1 FROM derived_marks WHERE build = '%2' AND source = '%3')")
        .arg(QLatin1String(column), QLatin1String(b.name), QLatin1String(s.table));
}

} // namespace

const QList<Build>& builds()
{
    static const QList<Build> list{
        Build{"report",
              {Source{"sales", "s", totals::fillSales}, Source{"sale_items", "i", totals::fillLines}},
              {"DELETE FROM totals_sales", "DELETE FROM totals_lines", "DELETE FROM totals_periods"}},
        Build{"stock",
              {Source{"products", "p", totals::fillProducts}, Source{"stock_moves", "m", totals::fillMoves}},
              {"DELETE FROM totals_stock"}},
        Build{"cash", {Source{"cash_entries", "c", totals::fillCash}}, {"DELETE FROM totals_cash"}},
    };
    return list;
}

void createState(QSqlDatabase& db)
{
    // `mark`: the highest rowid counted so far (NULL: none yet); `next`: the end of the step under
    // way. Rowids, not ids: walking a table in rowid order reads its pages in order.
    execOrThrow(db, QStringLiteral("CREATE TABLE IF NOT EXISTS derived_marks (build TEXT NOT NULL, source TEXT "
                                   "NOT NULL, mark INTEGER, next INTEGER, done INTEGER NOT NULL DEFAULT 0, "
                                   "PRIMARY KEY (build, source)) WITHOUT ROWID"));
}

void schedule(QSqlDatabase& db, const char* build)
{
    const Build* b = buildNamed(QLatin1String(build));
    if (!b)
        throw DbError(QStringLiteral("Unknown derived build %1").arg(QLatin1String(build)));
    for (const Source& s : b->sources) {
        // A table without rows has nothing to count: its triggers count from the start.
        if (count(db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(QLatin1String(s.table))) == 0)
            continue;
        run(db,
            QStringLiteral("INSERT OR REPLACE INTO derived_marks (build, source, mark, next, done) "
                           "VALUES (?, ?, NULL, NULL, 0)"),
            {QLatin1String(b->name), QLatin1String(s.table)});
    }
}

QString counted(const char* build, const char* source, const QString& row)
{
    // No mark row: the build is whole (or was never needed) and counts everything.
    return QStringLiteral("COALESCE((SELECT dm.done OR COALESCE(%1.rowid <= dm.mark, 0) FROM derived_marks dm "
                          "WHERE dm.build = '%2' AND dm.source = '%3'), 1)")
        .arg(row, QLatin1String(build), QLatin1String(source));
}

void restartUnfinished(QSqlDatabase& db)
{
    if (!hasState(db))
        return;
    QStringList unfinished;
    QSqlQuery q = run(db, QStringLiteral("SELECT DISTINCT build FROM derived_marks"));
    while (q.next())
        unfinished << q.value(0).toString();
    for (const QString& name : unfinished) {
        const Build* b = buildNamed(name);
        if (!b)
            continue;
        for (const char* sql : b->restart)
            execOrThrow(db, QLatin1String(sql));
        run(db, QStringLiteral("DELETE FROM derived_marks WHERE build = ?"), {name});
        schedule(db, b->name);
    }
}

bool ready(QSqlDatabase& db, const char* build)
{
    return !hasState(db)
           || count(db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM derived_marks WHERE build = ?)"),
                    {QLatin1String(build)})
                  == 0;
}

bool pending(QSqlDatabase& db)
{
    return (hasState(db) && count(db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM derived_marks)")) != 0)
           || !schema::missingQueryIndexes(db).isEmpty() || !setAside(db).isEmpty();
}

Work work(QSqlDatabase& db)
{
    Work w;
    for (const schema::QueryIndex& ix : schema::missingQueryIndexes(db))
        w.total += count(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(ix.table));
    if (!hasState(db))
        return w;
    QSqlQuery q = run(db, QStringLiteral("SELECT build, source, mark, done FROM derived_marks"));
    while (q.next()) {
        const qint64 all = count(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(q.value(1).toString()));
        w.total += all;
        if (q.value(3).toInt() != 0)
            w.done += all;
        else if (!q.value(2).isNull())
            w.done += count(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE rowid <= ?").arg(q.value(1).toString()),
                            {q.value(2)});
    }
    return w;
}

StepResult step(QSqlDatabase& db, int chunkRows)
{
    chunkRows = std::max(1, chunkRows);
    if (const QStringList old = setAside(db); !old.isEmpty()) {
        // One table set aside per step (a name from the file's own schema, of our prefix).
        execOrThrow(db, QStringLiteral("DROP TABLE %1").arg(old.first()));
        return StepResult{0, old.size() == 1 && !pending(db)};
    }
    const QList<schema::QueryIndex> missing = schema::missingQueryIndexes(db);
    if (!missing.isEmpty()) {
        // One index per step; it commits by itself.
        const schema::QueryIndex& ix = missing.first();
        const qint64 rows = count(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(ix.table));
        execOrThrow(db, ix.sql);
        return StepResult{rows, missing.size() == 1 && !pending(db)};
    }

    if (!hasState(db))
        return StepResult{0, true};
    execOrThrow(db, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        // The first unfinished source of the first unfinished build, in the order of builds().
        const Build* build = nullptr;
        const Source* source = nullptr;
        QVariant mark;
        for (const Build& b : builds()) {
            for (const Source& s : b.sources) {
                QSqlQuery q = run(db,
                                  QStringLiteral("SELECT mark FROM derived_marks WHERE build = ? AND source = ? "
                                                 "AND done = 0"),
                                  {QLatin1String(b.name), QLatin1String(s.table)});
                if (q.next()) {
                    build = &b;
                    source = &s;
                    mark = q.value(0);
                    break;
                }
            }
            if (build)
                break;
        }
        if (!build) {
            // Marks of builds this version does not know are left alone, not counted as work.
            execOrThrow(db, QStringLiteral("COMMIT"));
            return StepResult{0, true};
        }
        const QString table = QLatin1String(source->table), alias = QLatin1String(source->alias);
        const QString from =
            mark.isNull() ? QString() : QStringLiteral("%1.rowid > %2").arg(alias, markOf(*build, *source, "mark"));
        // The rowid that ends this step's rows; none when fewer are left.
        QSqlQuery n = run(db,
                          QStringLiteral("SELECT rowid FROM %1 %2 ORDER BY rowid LIMIT 1 OFFSET %3")
                              .arg(table, mark.isNull() ? QString() : QStringLiteral("WHERE rowid > ?"))
                              .arg(chunkRows - 1),
                          mark.isNull() ? QVariantList{} : QVariantList{mark});
        const QVariantList key{QLatin1String(build->name), table};
        qint64 rows = chunkRows;
        if (n.next() && !n.value(0).isNull()) {
            run(db, QStringLiteral("UPDATE derived_marks SET next = ? WHERE build = ? AND source = ?"),
                QVariantList{n.value(0)} + key);
            QString where = QStringLiteral("%1.rowid <= %2").arg(alias, markOf(*build, *source, "next"));
            if (!from.isEmpty())
                where = from + QStringLiteral(" AND ") + where;
            for (const QString& sql : source->fill(where))
                execOrThrow(db, sql);
            run(db, QStringLiteral("UPDATE derived_marks SET mark = next, next = NULL WHERE build = ? AND source = ?"),
                key);
        } else {
            // The last rows of the source.
            rows = count(db,
                         QStringLiteral("SELECT COUNT(*) FROM %1 %2")
                             .arg(table, mark.isNull() ? QString() : QStringLiteral("WHERE rowid > ?")),
                         mark.isNull() ? QVariantList{} : QVariantList{mark});
            for (const QString& sql : source->fill(from.isEmpty() ? QStringLiteral("1") : from))
                execOrThrow(db, sql);
            run(db, QStringLiteral("UPDATE derived_marks SET done = 1, next = NULL WHERE build = ? AND source = ?"),
                key);
            // Whole: readers may use it from this commit on.
            if (count(db, QStringLiteral("SELECT COUNT(*) FROM derived_marks WHERE build = ? AND done = 0"),
                      {QLatin1String(build->name)})
                == 0)
                run(db, QStringLiteral("DELETE FROM derived_marks WHERE build = ?"), {QLatin1String(build->name)});
        }
        const bool finished =
            count(db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM derived_marks WHERE done = 0)")) == 0;
        execOrThrow(db, QStringLiteral("COMMIT"));
        return StepResult{rows, finished};
    } catch (...) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

} // namespace tovik::derived
