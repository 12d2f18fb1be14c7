#include "core/db/app_db.h"

#include "core/sync/json_text.h"
#include "core/sync/row_merge.h"
#include "core/sync/sync_tables.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QJsonValue>
#include <QSet>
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

// Pulled rows read the same way whether they came as maps or as decoded JSON objects.
struct MapRow {
    const Row& row;
    QVariant raw(const QString& c) const { return row.value(c); }
    QVariant column(const QString& c, const QByteArray&) const { return row.value(c); }
    QJsonObject stamps() const
    {
        const QVariant s = row.value(rowmerge::kStamps);
        if (s.typeId() == QMetaType::QVariantMap)
            return QJsonObject::fromVariantMap(s.toMap());
        if (s.typeId() == QMetaType::QJsonObject)
            return s.toJsonObject();
        return {};
    }
    bool hasStamps() const
    {
        const int type = row.value(rowmerge::kStamps).typeId();
        return type == QMetaType::QVariantMap || type == QMetaType::QJsonObject;
    }
};

struct JsonRow {
    QJsonObject row;
    QVariant raw(const QString& c) const { return row.value(c).toVariant(); }
    QVariant column(const QString&, const QByteArray& latin) const
    {
        return row.value(QLatin1String(latin)).toVariant();
    }
    QJsonObject stamps() const { return row.value(rowmerge::kStamps).toObject(); }
    bool hasStamps() const { return row.value(rowmerge::kStamps).isObject(); }
};

struct MapRows {
    const Rows& rows;
    qsizetype size() const { return rows.size(); }
    MapRow at(qsizetype i) const { return MapRow{rows[i]}; }
};

struct JsonRows {
    const QJsonArray& rows;
    qsizetype size() const { return rows.size(); }
    JsonRow at(qsizetype i) const { return JsonRow{rows[i].toObject()}; }
};

// A stored row of a mergeable table as it travels; its columns start at `first`.
QJsonObject localJson(const QSqlQuery& q, int first, const QStringList& columns)
{
    QJsonObject o;
    for (int i = 0; i < columns.size(); ++i) {
        const QVariant v = q.value(first + i);
        o.insert(columns[i], v.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue::fromVariant(v));
    }
    o.insert(QStringLiteral("updated_at"), QJsonValue(q.value(first + columns.size()).toLongLong()));
    const QString stamps = q.value(first + columns.size() + 1).toString();
    if (!stamps.isEmpty())
        o.insert(rowmerge::kStamps, QJsonDocument::fromJson(stamps.toUtf8()).object());
    return o;
}

template <class Item> QJsonObject pulledJson(const Item& row, const QStringList& columns, qint64 at)
{
    QJsonObject o;
    for (const QString& c : columns) {
        const QVariant v = storable(row.raw(c));
        o.insert(c, v.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue::fromVariant(v));
    }
    o.insert(QStringLiteral("updated_at"), QJsonValue(at));
    if (row.hasStamps())
        o.insert(rowmerge::kStamps, row.stamps());
    return o;
}

QVariant stampsText(const QJsonObject& stamps)
{
    if (stamps.isEmpty())
        return QVariant(QMetaType(QMetaType::QString));
    return QString::fromUtf8(QJsonDocument(stamps).toJson(QJsonDocument::Compact));
}

// The statements of one synced table, written once.
// Pulled rows per statement, at most: 60 rows of at most 16 values stay below the 999 values
// SQLite takes in one statement wherever it was built.
constexpr int kPulledChunk = 60;
constexpr int kWidest = 16;

// The names of the values of one statement, ":v0" on. Qt binds a value by name several times
// faster than by position (which formats a name for every value).
const QStringList& valueNames()
{
    static const QStringList names = [] {
        QStringList out;
        for (int i = 0; i < kPulledChunk * kWidest; ++i)
            out << QStringLiteral(":v%1").arg(i);
        return out;
    }();
    return names;
}

// The statements of one synced table, written once.
struct SyncSql {
    // Pulled rows, `n` to a statement: an update in place when the id is there.
    QString insert(int n) const
    {
        QStringList rows;
        for (int r = 0; r < n; ++r)
            rows << QLatin1Char('(') + valueNames().mid(r * width, width).join(QLatin1Char(',')) + QLatin1Char(')');
        return insertHead + rows.join(QLatin1Char(',')) + insertTail;
    }
    QString insertHead, insertTail;
    QList<QByteArray> latin; // the table's columns, for looking them up in a JSON object
    int width = 0;           // values per pulled row
    int chunk = 0;           // pulled rows per statement at most
    QString locals;          // the local rows of a set of ids (a JSON array)
    QString local;           // the local row of one id
    QString resend;          // marks a row to go up again
    QString unsent;          // rows to push, as they travel
    QString marks;           // sent rows ([[id, updated_at], ...]) marked sent where unchanged
};

const SyncSql& sqlFor(const SyncTable& t)
{
    static const QHash<QString, SyncSql> all = [] {
        QHash<QString, SyncSql> out;
        for (const SyncTable& table : syncTables()) {
            QStringList columns{QStringLiteral("id")};
            columns << table.columns << QStringLiteral("updated_at") << QStringLiteral("synced");
            if (table.mergeable)
                columns << QStringLiteral("col_stamps");
            // An update in place rather than a replace, so the update triggers that keep the
            // report totals see the old row go and the new one come.
            QStringList assignments;
            for (const QString& c : columns.mid(1))
                assignments << QStringLiteral("%1 = excluded.%1").arg(c);
            const QString cols = table.columns.join(QLatin1Char(','));
            SyncSql sql;
            sql.insertHead =
                QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table.name, columns.join(QLatin1Char(',')));
            sql.insertTail = QStringLiteral(" ON CONFLICT(id) DO UPDATE SET ") + assignments.join(QLatin1Char(','));
            sql.width = int(columns.size());
            for (const QString& c : table.columns)
                sql.latin << c.toLatin1();
            sql.chunk = std::min(kPulledChunk, kPulledChunk * kWidest / sql.width);
            sql.locals = QStringLiteral("SELECT id, %1, updated_at, col_stamps, synced FROM %2 WHERE id IN "
                                        "(SELECT value FROM json_each(?))")
                             .arg(cols, table.name);
            sql.local = QStringLiteral("SELECT id, %1, updated_at, col_stamps, synced FROM %2 WHERE id = ?")
                            .arg(cols, table.name);
            sql.resend = QStringLiteral("UPDATE %1 SET synced = 0 WHERE id = ?").arg(table.name);
            sql.unsent = QStringLiteral("SELECT id, updated_at, %1%2 FROM %3 WHERE synced = 0 LIMIT ?")
                             .arg(cols, table.mergeable ? QStringLiteral(", col_stamps") : QString(), table.name);
            sql.marks = QStringLiteral("UPDATE %1 SET synced = 1 FROM (SELECT json_extract(value, '$[0]') AS id, "
                                       "json_extract(value, '$[1]') AS sent_at FROM json_each(?)) AS sent WHERE "
                                       "%1.id = sent.id AND %1.updated_at = sent.sent_at")
                            .arg(table.name);
            out.insert(table.name, sql);
        }
        return out;
    }();
    return *all.constFind(t.name); // every synced table has its entry
}

void run(QSqlQuery& q)
{
    if (!q.exec())
        throw DbError(QStringLiteral("%1: %2").arg(q.lastQuery(), q.lastError().text()));
}

struct LocalRow {
    QJsonObject json;
    bool wasSent = false;
};

LocalRow readLocal(const QSqlQuery& q, const SyncTable& t)
{
    return LocalRow{localJson(q, 1, t.columns), q.value(t.columns.size() + 3).toInt() == 1};
}

} // namespace

QSqlQuery& AppDb::_cached(const QString& sql)
{
    if (!isOpen())
        throw DbError(QStringLiteral("The store is closed"));
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            throw DbError(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
        it = m_statements.emplace(sql, q).first;
    }
    return it->second;
}

Rows AppDb::unsentRows(const QString& table, int limit)
{
    const SyncTable& t = tableOrThrow(table);
    return select(QStringLiteral("SELECT * FROM %1 WHERE synced = 0 LIMIT ?").arg(t.name), {limit});
}

int AppDb::unsentJson(const QString& table, int limit, const std::function<bool(qsizetype)>& fits, QByteArray& json,
                      Rows& sent)
{
    const SyncTable& t = tableOrThrow(table);
    QSqlQuery& q = _cached(sqlFor(t).unsent);
    q.bindValue(0, limit);
    run(q);
    int count = 0;
    QByteArray row;
    const int stampsAt = int(t.columns.size()) + 2;
    while (q.next()) {
        // "id", "updated_at", then the columns in their order; NULL travels as null.
        row.clear();
        row += count > 0 ? ",{\"id\":" : "{\"id\":";
        jsontext::appendString(row, q.value(0).toString());
        row += ",\"updated_at\":";
        row += QByteArray::number(q.value(1).toLongLong());
        for (int i = 0; i < t.columns.size(); ++i) {
            row += ",\"";
            row += t.columns[i].toLatin1();
            row += "\":";
            jsontext::appendValue(row, q.value(i + 2));
        }
        // Which columns were edited before updated_at, so the service merges column by column:
        // the stored text as it is, unless it is not in the form this store writes.
        if (t.mergeable) {
            const QString stamps = q.value(stampsAt).toString();
            if (!stamps.isEmpty()) {
                row += ",\"stamps\":";
                if (jsontext::isStampsText(stamps))
                    row += stamps.toLatin1();
                else
                    row +=
                        QJsonDocument(QJsonDocument::fromJson(stamps.toUtf8()).object()).toJson(QJsonDocument::Compact);
            }
        }
        row += '}';
        if (!fits(row.size()))
            break;
        json += row;
        sent.append({{QStringLiteral("id"), q.value(0)}, {QStringLiteral("updated_at"), q.value(1)}});
        ++count;
    }
    q.finish();
    return count;
}

void AppDb::applyPulled(const QString& table, const Rows& rows) { _applyPulled(table, MapRows{rows}); }

void AppDb::applyPulledJson(const QString& table, const QJsonArray& rows) { _applyPulled(table, JsonRows{rows}); }

template <class Source> void AppDb::_applyPulled(const QString& table, const Source& rows)
{
    const SyncTable& t = tableOrThrow(table);
    if (rows.size() == 0)
        return;
    const SyncSql& sql = sqlFor(t);
    // Rows go several to a statement (prepared once per connection, reused on every page): SQLite
    // keeps a journal of the pages each statement touches, and rows of one statement that share a
    // page copy it once.
    QVariantList pending;
    QHash<int, QSqlQuery*> writes; // by rows per statement, looked up once per call
    auto writeOf = [&](int n) -> QSqlQuery& {
        QSqlQuery*& q = writes[n];
        if (!q)
            q = &_cached(sql.insert(n));
        return *q;
    };
    auto flush = [&] {
        qsizetype done = 0;
        const qsizetype rowsPending = pending.size() / sql.width;
        while (done < rowsPending) {
            const qsizetype left = rowsPending - done;
            const int n = left >= sql.chunk ? sql.chunk : left >= 16 ? 16 : left >= 4 ? 4 : 1;
            QSqlQuery& write = writeOf(n);
            const qsizetype from = done * sql.width;
            const QStringList& names = valueNames();
            for (int i = 0; i < n * sql.width; ++i)
                write.bindValue(names[i], pending[from + i]);
            run(write);
            done += n;
        }
        pending.clear();
    };
    auto store = [&](const QString& id, auto&& valueOf, qint64 at, int synced, const QVariant& stamps) {
        pending << id;
        for (qsizetype c = 0; c < t.columns.size(); ++c)
            pending << valueOf(c);
        pending << at << synced;
        if (t.mergeable)
            pending << stamps;
        if (pending.size() >= sql.chunk * sql.width)
            flush();
    };
    auto fromRow = [&](const auto& row) {
        return [&](qsizetype c) { return storable(row.column(t.columns[c], sql.latin[c])); };
    };
    auto idOf = [&](const auto& row) {
        const QString id = row.raw(QStringLiteral("id")).toString();
        if (id.isEmpty())
            throw DbError(QStringLiteral("A pulled %1 row has no id").arg(t.name));
        return id;
    };
    // Inside the caller's transaction (a pull page with its cursors) the rows join it, without a
    // savepoint of their own: SQLite would copy every page each row touches into the
    // savepoint's journal, and the page is all or nothing with the caller's transaction anyway.
    std::optional<Transaction> tx;
    if (m_txDepth == 0)
        tx.emplace(*this);
    if (!t.mergeable) {
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const auto row = rows.at(r);
            store(idOf(row), fromRow(row), static_cast<qint64>(num0(row.raw(QStringLiteral("updated_at")))), 1,
                  QVariant());
        }
        flush();
        if (tx) {
            tx->commit();
            _bump();
        }
        return;
    }

    // The local rows the page merges with, in one read.
    QHash<QString, LocalRow> locals;
    {
        QJsonArray ids;
        for (qsizetype r = 0; r < rows.size(); ++r)
            ids.append(rows.at(r).raw(QStringLiteral("id")).toString());
        QSqlQuery& q = _cached(sql.locals);
        q.bindValue(0, QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact)));
        run(q);
        while (q.next())
            locals.insert(q.value(0).toString(), readLocal(q, t));
        q.finish();
    }
    QSet<QString> seen; // a row named twice merges with what the first one wrote
    const qint64 highBefore = pulledHigh();
    qint64 high = highBefore;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const auto row = rows.at(r);
        const QString id = idOf(row);
        const qint64 pulledAt = static_cast<qint64>(num0(row.raw(QStringLiteral("updated_at"))));
        high = std::max(high, pulledAt);
        std::optional<LocalRow> local;
        if (seen.contains(id)) {
            flush(); // what the page wrote of it so far
            QSqlQuery& look = _cached(sql.local);
            look.bindValue(0, id);
            run(look);
            if (look.next())
                local = readLocal(look, t);
            look.finish();
        } else if (auto it = locals.constFind(id); it != locals.cend()) {
            local = it.value();
        }
        seen.insert(id);
        if (!local) {
            store(id, fromRow(row), pulledAt, 1, row.hasStamps() ? stampsText(row.stamps()) : stampsText({}));
            continue;
        }
        // Column by column: what is newer here stays and goes back up; the rest is the pulled row.
        const QJsonObject pulled = pulledJson(row, t.columns, pulledAt);
        const QJsonObject& mine = local->json;
        const QJsonObject merged = rowmerge::merge(pulled, mine, t.columns);
        if (rowmerge::same(merged, pulled, t.columns)) {
            store(id, fromRow(row), pulledAt, 1, stampsText(pulled.value(rowmerge::kStamps).toObject()));
        } else if (rowmerge::same(merged, mine, t.columns)) {
            if (local->wasSent) {
                QSqlQuery& unsend = _cached(sql.resend);
                unsend.bindValue(0, id);
                run(unsend);
            }
        } else {
            store(
                id, [&](qsizetype c) { return storable(merged.value(t.columns[c]).toVariant()); },
                static_cast<qint64>(merged.value(QStringLiteral("updated_at")).toDouble()), 0,
                stampsText(merged.value(rowmerge::kStamps).toObject()));
        }
    }
    flush();
    if (high > highBefore)
        exec(QStringLiteral("INSERT INTO sync_meta (key, value) VALUES ('pulled_high', ?) "
                            "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
             {high});
    // Views are told once the rows are committed: by the caller when it holds the transaction.
    if (tx) {
        tx->commit();
        _bump();
    }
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
        // One statement per table: the ids with the updated_at each had when it was read.
        QByteArray sent = "[";
        for (const Row& row : it.value()) {
            if (sent.size() > 1)
                sent += ',';
            sent += '[';
            jsontext::appendValue(sent, row.value(QStringLiteral("id")));
            sent += ',';
            jsontext::appendValue(sent, row.value(QStringLiteral("updated_at")));
            sent += ']';
        }
        sent += ']';
        QSqlQuery& q = _cached(sqlFor(tableOrThrow(it.key())).marks);
        q.bindValue(0, QString::fromUtf8(sent));
        run(q);
    }
    tx.commit();
}

AppDb::RefetchableCommits::RefetchableCommits(AppDb& db) : m_db(db), m_set(db.m_txDepth == 0)
{
    // Outside a transaction only: a commit takes the setting it finds. The statement journals
    // stay in memory too: every row written through a trigger or an upsert has one, and SQLite
    // would otherwise move it to a temporary file once a row splits a page, writing every page
    // each later row touches to that file.
    if (m_set) {
        m_db.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        m_db.exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
    }
}

AppDb::RefetchableCommits::~RefetchableCommits()
{
    if (m_set && m_db.isOpen()) {
        QSqlQuery(m_db.m_db).exec(QStringLiteral("PRAGMA temp_store=DEFAULT"));
        QSqlQuery(m_db.m_db).exec(QStringLiteral("PRAGMA synchronous=FULL"));
    }
}

int AppDb::pendingCount()
{
    int total = 0;
    for (const SyncTable& t : syncTables())
        total += scalar(QStringLiteral("SELECT COUNT(*) AS c FROM %1 WHERE synced = 0").arg(t.name)).toInt();
    return total;
}

} // namespace tovik
