#pragma once
// What several tills of one shop must agree on after they synced: every row any of them made,
// and for every column of the mergeable rows the value of its latest edit, the one with the
// greatest stamp. Edits are recorded as the tills make them, from the row read back before and
// after each write.

#include "core/db/db_util.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <optional>
#include <utility>

namespace tovik {
class AppDb;
}

namespace tovik::test {

// The stamp of one column of a stored mergeable row: its own when the row carries column
// stamps, otherwise the row's "updated_at" (a row without them is one edit of all its columns).
qint64 columnStamp(const Row& row, const QString& column);

// Equal as stored values: numbers by value whatever their type, texts as texts, null as null.
bool sameValue(const QVariant& a, const QVariant& b);

// Where two stores' synced tables differ (at most `limit` lines).
QStringList contentDifferences(const QMap<QString, Rows>& a, const QMap<QString, Rows>& b, const QString& aName,
                               const QString& bName, int limit = 12);

class SyncOracle {
public:
    struct Edit {
        QString till;
        qint64 stamp = 0;
        QVariant value;
        QString when; // the step that made it, for the report
    };

    // Takes every row of the store as it stands as already agreed (the starting point).
    void baseline(AppDb& db);
    // A write of one mergeable row by `till` that set `columns` (all of them for a new row):
    // `before` as the till held it (none: a new row), `after` as it was read back. Each of those
    // columns whose value moved is an edit; one stamped no later than the version it replaced is
    // a fault. Other columns the store wrote again on the way are not edits.
    void wrote(const QString& till, const QString& table, const std::optional<Row>& before, const Row& after,
               const QStringList& columns, const QString& when);
    // The ids of rows the till holds unsent, after a write: every row made anywhere is counted.
    void collectNew(AppDb& db);

    // Faults found while recording (edits stamped at or below what they replaced), once each.
    QStringList takeFaults() { return std::exchange(m_faults, {}); }
    // Rows made by some till that the store lacks, and rows it holds that no till made.
    QStringList checkRows(AppDb& db, const QString& name, int limit = 12) const;
    // Columns of mergeable rows that do not hold their latest edit.
    QStringList checkLatest(AppDb& db, const QString& name, int limit = 12) const;

private:
    QHash<QString, QList<Edit>> m_edits; // by "table/id/column"
    QHash<QString, QSet<QString>> m_ids; // every row made, by table
    QStringList m_faults;
};

} // namespace tovik::test
