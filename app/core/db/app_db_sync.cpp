#include "core/db/app_db.h"

#include "core/sync/row_merge.h"
#include "core/sync/sync_tables.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <QJsonValue>
#include <QSqlError>
#include <QSqlQuery>

namespace tovik {
namespace {

const SyncTable& tableOrThrow(const QString& name)
{
    // The name may come from the network; only the known tables reach the SQL text.
    const SyncTable* t = findSyncTable(name);
    if (!t)
        throw DbError(QStringLiteral("Not a synced table: %1").arg(name));
    return *t;
}

// Pulled values arrive as JSON; text, numbers and null are stored as they are.
QVariant storable(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return v;
    default:
        return v.toString();
    }
}

} // namespace

Rows AppDb::unsentRows(const QString& table, int limit)
{
    const SyncTable& t = tableOrThrow(table);
    return select(QStringLiteral("SELECT * FROM %1 WHERE synced = 0 LIMIT ?").arg(t.name), {limit});
}

namespace {

// A stored row of a mergeable table as it travels.
QJsonObject localJson(const QSqlQuery& q, const QStringList& columns)
{
    QJsonObject o;
    for (int i = 0; i < columns.size(); ++i) {
        const QVariant v = q.value(i);
        o.insert(columns[i], v.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue::fromVariant(v));
    }
    o.insert(QStringLiteral("updated_at"), QJsonValue(q.value(columns.size()).toLongLong()));
    const QString stamps = q.value(columns.size() + 1).toString();
    if (!stamps.isEmpty())
        o.insert(rowmerge::kStamps, QJsonDocument::fromJson(stamps.toUtf8()).object());
    return o;
}

QJsonObject pulledJson(const Row& row, const QStringList& columns, qint64 at)
{
    QJsonObject o;
    for (const QString& c : columns) {
        const QVariant v = storable(row.value(c));
        o.insert(c, v.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue::fromVariant(v));
    }
    o.insert(QStringLiteral("updated_at"), QJsonValue(at));
    const QVariant stamps = row.value(rowmerge::kStamps);
    if (stamps.typeId() == QMetaType::QVariantMap)
        o.insert(rowmerge::kStamps, QJsonObject::fromVariantMap(stamps.toMap()));
    else if (stamps.typeId() == QMetaType::QJsonObject)
        o.insert(rowmerge::kStamps, stamps.toJsonObject());
    return o;
}

QVariant stampsText(const QJsonObject& row)
{
    const QJsonObject stamps = row.value(rowmerge::kStamps).toObject();
    if (stamps.isEmpty())
        return QVariant(QMetaType(QMetaType::QString));
    return QString::fromUtf8(QJsonDocument(stamps).toJson(QJsonDocument::Compact));
}

} // namespace

void AppDb::applyPulled(const QString& table, const Rows& rows)
{
    const SyncTable& t = tableOrThrow(table);
    if (rows.isEmpty())
        return;
    QStringList columns{QStringLiteral("id")};
    columns << t.columns << QStringLiteral("updated_at") << QStringLiteral("synced");
    if (t.mergeable)
        columns << QStringLiteral("col_stamps");
    // An update in place rather than a replace, so the update triggers that keep the report
    // totals see the old row go and the new one come.
    QStringList assignments;
    for (const QString& c : columns.mid(1))
        assignments << QStringLiteral("%1 = excluded.%1").arg(c);
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT(id) DO UPDATE SET %4")
                               .arg(t.name, columns.join(QLatin1Char(',')), placeholders(columns.size()),
                                    assignments.join(QLatin1Char(',')));
    const QString local = QStringLiteral("SELECT %1, updated_at, col_stamps, synced FROM %2 WHERE id = ?")
                              .arg(t.columns.join(QLatin1Char(',')), t.name);
    const QString resend = QStringLiteral("UPDATE %1 SET synced = 0 WHERE id = ?").arg(t.name);

    // Each statement is prepared once per page, not once per row.
    QSqlQuery write(m_db);
    QSqlQuery look(m_db);
    QSqlQuery unsend(m_db);
    look.setForwardOnly(true);
    if (!write.prepare(insert) || (t.mergeable && (!look.prepare(local) || !unsend.prepare(resend))))
        throw DbError(QStringLiteral("%1: %2").arg(insert, write.lastError().text() + look.lastError().text()));
    const qint64 highBefore = t.mergeable ? pulledHigh() : 0;
    qint64 high = highBefore;
    auto store = [&](const QString& id, auto&& valueOf, qint64 at, int synced, const QVariant& stamps) {
        int i = 0;
        write.bindValue(i++, id);
        for (const QString& c : t.columns)
            write.bindValue(i++, valueOf(c));
        write.bindValue(i++, at);
        write.bindValue(i++, synced);
        if (t.mergeable)
            write.bindValue(i++, stamps);
        if (!write.exec())
            throw DbError(QStringLiteral("%1: %2").arg(insert, write.lastError().text()));
    };
    auto fromRow = [](const Row& row) { return [&row](const QString& c) { return storable(row.value(c)); }; };
    Transaction tx(*this);
    for (const Row& row : rows) {
        const QString id = row.value(QStringLiteral("id")).toString();
        if (id.isEmpty())
            throw DbError(QStringLiteral("A pulled %1 row has no id").arg(t.name));
        const qint64 pulledAt = static_cast<qint64>(num0(row.value(QStringLiteral("updated_at"))));
        if (!t.mergeable) {
            store(id, fromRow(row), pulledAt, 1, QVariant());
            continue;
        }
        const QJsonObject pulled = pulledJson(row, t.columns, pulledAt);
        high = std::max(high, pulledAt);
        look.bindValue(0, id);
        if (!look.exec())
            throw DbError(look.lastError().text());
        if (!look.next()) {
            look.finish();
            store(id, fromRow(row), pulledAt, 1, stampsText(pulled));
            continue;
        }
        // Column by column: what is newer here stays and goes back up; the rest is the pulled row.
        const QJsonObject mine = localJson(look, t.columns);
        const bool wasSent = look.value(t.columns.size() + 2).toInt() == 1;
        look.finish();
        const QJsonObject merged = rowmerge::merge(pulled, mine, t.columns);
        if (rowmerge::same(merged, pulled, t.columns)) {
            store(id, fromRow(row), pulledAt, 1, stampsText(pulled));
        } else if (rowmerge::same(merged, mine, t.columns)) {
            if (wasSent) {
                unsend.bindValue(0, id);
                if (!unsend.exec())
                    throw DbError(unsend.lastError().text());
            }
        } else {
            store(
                id, [&merged](const QString& c) { return storable(merged.value(c).toVariant()); },
                static_cast<qint64>(merged.value(QStringLiteral("updated_at")).toDouble()), 0, stampsText(merged));
        }
    }
    if (high > highBefore)
        exec(QStringLiteral("INSERT INTO sync_meta (key, value) VALUES ('pulled_high', ?) "
                            "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
             {high});
    tx.commit();
    _bump();
}

void AppDb::markSynced(const QString& table, const Rows& rows) { markSyncedAll({{table, rows}}); }

void AppDb::markSyncedAll(const QMap<QString, Rows>& rowsByTable)
{
    bool any = false;
    for (auto it = rowsByTable.cbegin(); it != rowsByTable.cend(); ++it) {
        tableOrThrow(it.key());
        any = any || !it.value().isEmpty();
    }
    if (!any)
        return;
    Transaction tx(*this);
    for (auto it = rowsByTable.cbegin(); it != rowsByTable.cend(); ++it) {
        if (it.value().isEmpty())
            continue;
        QSqlQuery q(m_db);
        if (!q.prepare(QStringLiteral("UPDATE %1 SET synced = 1 WHERE id = ? AND updated_at = ?").arg(it.key())))
            throw DbError(q.lastError().text());
        for (const Row& row : it.value()) {
            q.bindValue(0, row.value(QStringLiteral("id")));
            q.bindValue(1, row.value(QStringLiteral("updated_at")));
            if (!q.exec())
                throw DbError(q.lastError().text());
        }
    }
    tx.commit();
}

int AppDb::pendingCount()
{
    int total = 0;
    for (const SyncTable& t : syncTables())
        total += scalar(QStringLiteral("SELECT COUNT(*) AS c FROM %1 WHERE synced = 0").arg(t.name)).toInt();
    return total;
}

} // namespace tovik
