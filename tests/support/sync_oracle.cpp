/*
 * Keeps a model of what several stores should hold and checks real stores against it. The model
 * has two parts: the row ids known per table, and a list of stamped edits per column of the
 * mergeable tables. The starting store fills both, later writes add to them, and the checks only
 * read them. The baseline has to be taken before writes are recorded, because it replaces a
 * column's list where a write appends to it. Comparing two stores' contents directly does not use
 * the model.
 */
#include "support/sync_oracle.h"

#include "core/db/app_db.h"
#include "core/sync/sync_tables.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tovik::test {
namespace {

// Types that sameValue compares by value. Bool is among them, so true equals a stored 1.
bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// Only texts and numbers get quotes, so a null can be told from the text "NULL" and from an empty
// text.
QString shown(const QVariant& v)
{
    return v.isNull() ? QStringLiteral("NULL") : QLatin1Char('"') + v.toString() + QLatin1Char('"');
}

QString key(const QString& table, const QString& id, const QString& column)
{
    return table + QLatin1Char('/') + id + QLatin1Char('/') + column;
}

// The column stamps a row carries, from whichever of its members holds them as a JSON object.
QJsonObject stampsOf(const Row& row)
{
    // Goes by the end of the member's name and by its content: a text that does not parse to a
    // JSON object is passed over. With no match the result is empty, and columnStamp falls back to
    // the row's own time.
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        if (!it.key().endsWith(QLatin1String("stamps")) || it.value().typeId() != QMetaType::QString)
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(it.value().toString().toUtf8());
        if (doc.isObject())
            return doc.object();
    }
    return {};
}

QHash<QString, Row> byId(const Rows& rows)
{
    QHash<QString, Row> out;
    for (const Row& r : rows)
        out.insert(r.value(QStringLiteral("id")).toString(), r);
    return out;
}

} // namespace

qint64 columnStamp(const Row& row, const QString& column)
{
    // The fallback works column by column. With stamps {"price": 50} and an updated_at of 90,
    // price gives 50 and name gives 90.
    const QJsonValue own = stampsOf(row).value(column);
    if (own.isDouble())
        return static_cast<qint64>(own.toDouble());
    return row.value(QStringLiteral("updated_at")).toLongLong();
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    // A null equals only another null, so null and an empty text differ. A column the row lacks
    // reads as null too.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    // One number is enough to compare by value: 5 equals the text "5.0". A text that is no number,
    // such as "abc", fails the conversion and so differs from any number.
    if (isNumber(a) || isNumber(b)) {
        bool okA = false, okB = false;
        const double x = a.toDouble(&okA), y = b.toDouble(&okB);
        return okA && okB && x == y;
    }
    return a.toString() == b.toString();
}

QStringList contentDifferences(const QMap<QString, Rows>& a, const QMap<QString, Rows>& b, const QString& aName,
                               const QString& bName, int limit)
{
    QStringList out;
    for (auto t = a.cbegin(); t != a.cend() && out.size() < limit; ++t) {
        const QHash<QString, Row> left = byId(t.value());
        // A table that b lacks counts as empty, so its rows are reported as being only on a.
        const QHash<QString, Row> right = byId(b.value(t.key()));
        for (auto r = left.cbegin(); r != left.cend() && out.size() < limit; ++r) {
            auto other = right.constFind(r.key());
            if (other == right.cend()) {
                out << QStringLiteral("%1 %2: only on %3").arg(t.key(), r.key(), aName);
                continue;
            }
            // Columns from both sides are compared, so one that exists on a single side still
            // shows up, unless its value there is null.
            QSet<QString> columns(r.value().keyBegin(), r.value().keyEnd());
            columns.unite(QSet<QString>(other.value().keyBegin(), other.value().keyEnd()));
            for (const QString& c : columns) {
                if (!sameValue(r.value().value(c), other.value().value(c)))
                    out << QStringLiteral("%1 %2 %3: %4 on %5, %6 on %7")
                               .arg(t.key(), r.key(), c, shown(r.value().value(c)), aName,
                                    shown(other.value().value(c)), bName);
            }
        }
        for (auto r = right.cbegin(); r != right.cend() && out.size() < limit; ++r) {
            if (!left.contains(r.key()))
                out << QStringLiteral("%1 %2: only on %3").arg(t.key(), r.key(), bName);
        }
    }
    return out;
}

void SyncOracle::baseline(AppDb& db)
{
    for (const SyncTable& t : syncTables()) {
        for (const Row& row : db.select(QStringLiteral("SELECT * FROM %1").arg(t.name))) {
            const QString id = row.value(QStringLiteral("id")).toString();
            m_ids[t.name].insert(id);
            // Ids are kept for all synced tables, but edits only for mergeable ones, the only ones
            // checkLatest looks at.
            if (!t.mergeable)
                continue;
            // The starting value counts as the first edit, so a column that no till touches
            // afterwards is expected to keep it.
            for (const QString& c : t.columns)
                m_edits[key(t.name, id, c)] = {Edit{QStringLiteral("start"), columnStamp(row, c), row.value(c),
                                                    QStringLiteral("as agreed at the start")}};
        }
    }
}

void SyncOracle::wrote(const QString& till, const QString& table, const std::optional<Row>& before, const Row& after,
                       const QStringList& columns, const QString& when)
{
    // The table has to be one that findSyncTable knows, as its column list is read through this
    // pointer. For a new row that list is used and the columns argument is ignored.
    const SyncTable* t = findSyncTable(table);
    const QString id = after.value(QStringLiteral("id")).toString();
    m_ids[table].insert(id);
    // Grouping by the stamp pair makes one fault out of one bad write: three columns stamped 100
    // over 120 give a single line that names all three.
    QMap<QPair<qint64, qint64>, QStringList> late; // columns by (new stamp, stamp replaced)
    for (const QString& c : before ? columns : t->columns) {
        const qint64 stamp = columnStamp(after, c);
        if (before && sameValue(before->value(c), after.value(c)))
            continue;
        // An equal stamp counts as late too. The edit is recorded all the same, so after a write
        // stamped 100 over 120 checkLatest still expects the value stamped 120.
        if (before && stamp <= columnStamp(*before, c))
            late[{stamp, columnStamp(*before, c)}] << c;
        m_edits[key(table, id, c)].append(Edit{till, stamp, after.value(c), when});
    }
    for (auto it = late.cbegin(); it != late.cend(); ++it)
        m_faults << QStringLiteral("%1: %2 stamped %3, not after the %4 of the version it replaced")
                        .arg(when, it.value().size() == t->columns.size() ? QStringLiteral("every column")
                                                                          : it.value().join(QStringLiteral(", ")))
                        .arg(it.key().first)
                        .arg(it.key().second);
}

void SyncOracle::collectNew(AppDb& db)
{
    // Looks only at unsent rows, so it has to run before a sync marks them as sent. Ids already
    // known are simply inserted again without effect.
    for (const SyncTable& t : syncTables())
        for (const Row& row : db.select(QStringLiteral("SELECT id FROM %1 WHERE synced = 0").arg(t.name)))
            m_ids[t.name].insert(row.value(QStringLiteral("id")).toString());
}

QStringList SyncOracle::checkRows(AppDb& db, const QString& name, int limit) const
{
    QStringList out;
    for (const SyncTable& t : syncTables()) {
        QSet<QString> held;
        for (const Row& r : db.select(QStringLiteral("SELECT id FROM %1").arg(t.name)))
            held.insert(r.value(QStringLiteral("id")).toString());
        // The two sets are compared in both directions, and the limit is shared by both directions
        // and all tables. An empty result means that the ids match exactly.
        const QSet<QString> made = m_ids.value(t.name);
        for (const QString& id : made)
            if (!held.contains(id) && out.size() < limit)
                out << QStringLiteral("%1 %2 is missing on %3").arg(t.name, id, name);
        for (const QString& id : held)
            if (!made.contains(id) && out.size() < limit)
                out << QStringLiteral("%1 %2 on %3 was made by no till").arg(t.name, id, name);
    }
    return out;
}

QStringList SyncOracle::checkLatest(AppDb& db, const QString& name, int limit) const
{
    QStringList out;
    for (const SyncTable& t : syncTables()) {
        if (!t.mergeable)
            continue;
        for (const Row& row : db.select(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(t.name))) {
            const QString id = row.value(QStringLiteral("id")).toString();
            for (const QString& c : t.columns) {
                const QList<Edit> edits = m_edits.value(key(t.name, id, c));
                // No edits means that the row was never recorded through baseline or wrote.
                // Whether it should exist at all is for checkRows to say.
                if (edits.isEmpty())
                    continue;
                // Edits lie in the order they were recorded, not by stamp, so the greatest has to
                // be searched for: of 100, 130 and 120 the second one counts.
                qint64 latest = edits.first().stamp;
                for (const Edit& e : edits)
                    latest = std::max(latest, e.stamp);
                // Edits that share the greatest stamp are equally late: the one kept must be one of them.
                bool held = false;
                // The first edit with the greatest stamp, used only for the message. If "A" and
                // "B" are both stamped 130, a row holding either passes, and one holding "C" is
                // reported against "A". It is set whenever the message is built, since the
                // greatest stamp comes from this same list.
                const Edit* winner = nullptr;
                for (const Edit& e : edits) {
                    if (e.stamp != latest)
                        continue;
                    winner = winner ? winner : &e;
                    held = held || sameValue(e.value, row.value(c));
                }
                if (!held && out.size() < limit)
                    out << QStringLiteral("%1 %2 %3 on %4 holds %5, but its latest edit is %6 (%7, stamp %8)")
                               .arg(t.name, id, c, name, shown(row.value(c)), shown(winner->value), winner->when)
                               .arg(latest);
            }
        }
    }
    return out;
}

} // namespace tovik::test
