#include "core/db/app_db.h"

#include "core/sync/sync_tables.h"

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

void AppDb::applyPulled(const QString& table, const Rows& rows)
{
    const SyncTable& t = tableOrThrow(table);
    if (rows.isEmpty())
        return;
    QStringList columns{QStringLiteral("id")};
    columns << t.columns << QStringLiteral("updated_at") << QStringLiteral("synced");
    // An update in place rather than a replace, so the update triggers that keep the report
    // totals see the old row go and the new one come.
    QStringList assignments;
    for (const QString& c : columns.mid(1))
        assignments << QStringLiteral("%1 = excluded.%1").arg(c);
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT(id) DO UPDATE SET %4")
                               .arg(t.name, columns.join(QLatin1Char(',')), placeholders(columns.size()),
                                    assignments.join(QLatin1Char(',')));
    const QString local = QStringLiteral("SELECT updated_at FROM %1 WHERE id = ?").arg(t.name);

    // Each statement is prepared once per page, not once per row.
    QSqlQuery write(m_db);
    QSqlQuery look(m_db);
    look.setForwardOnly(true);
    if (!write.prepare(insert) || (t.mergeable && !look.prepare(local)))
        throw DbError(QStringLiteral("%1: %2").arg(insert, write.lastError().text() + look.lastError().text()));
    Transaction tx(*this);
    for (const Row& row : rows) {
        const QString id = row.value(QStringLiteral("id")).toString();
        if (id.isEmpty())
            throw DbError(QStringLiteral("A pulled %1 row has no id").arg(t.name));
        const qint64 pulledAt = static_cast<qint64>(num0(row.value(QStringLiteral("updated_at"))));
        if (t.mergeable) {
            look.bindValue(0, id);
            if (!look.exec())
                throw DbError(look.lastError().text());
            const bool newerHere = look.next() && !look.value(0).isNull() && look.value(0).toLongLong() > pulledAt;
            look.finish();
            if (newerHere)
                continue; // the newer local edit stays
        }
        int i = 0;
        write.bindValue(i++, id);
        for (const QString& c : t.columns)
            write.bindValue(i++, storable(row.value(c)));
        write.bindValue(i++, pulledAt);
        write.bindValue(i++, 1);
        if (!write.exec())
            throw DbError(QStringLiteral("%1: %2").arg(insert, write.lastError().text()));
    }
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
