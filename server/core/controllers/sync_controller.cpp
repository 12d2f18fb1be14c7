#include "sync_controller.h"

#include "api/api_error.h"
#include "service_config.h"
#include "store/sync_store.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace tovik::service {

const QStringList SyncController::tables = {
    QStringLiteral("products"),    QStringLiteral("customers"),    QStringLiteral("sales"),
    QStringLiteral("sale_items"),  QStringLiteral("sale_returns"), QStringLiteral("cash_entries"),
    QStringLiteral("stock_moves"), QStringLiteral("sale_voids"),   QStringLiteral("suppliers"),
    QStringLiteral("purchases"),   QStringLiteral("staff"),        QStringLiteral("settings")};

const QStringList SyncController::mergeable = {QStringLiteral("products"), QStringLiteral("customers"),
                                               QStringLiteral("suppliers"), QStringLiteral("staff"),
                                               QStringLiteral("settings")};

namespace {

// The sign-in a request came with: a short digest of its stored token hash. A till signed in
// again, or a fresh installation, has another one and so pulls everything.
// The sign-in a request came with (a short digest of its stored token hash) and the copy of the
// shop file the till names: a restored file, or one signed in again, names a new one and so gets
// back everything, its own earlier rows included.
QString originOf(const ApiRequest& request, const QString& copy)
{
    const QString sign = request.tokenHash.left(16);
    return copy.isEmpty() || copy.size() > 64 ? sign : sign + QLatin1Char(':') + copy;
}

ApiError notWireFormat() { return {400, QStringLiteral("invalid_sync"), QStringLiteral("Request failed")}; }

// A whole number of milliseconds that a double holds exactly.
bool wholeNumber(const QJsonValue& v)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    return std::isfinite(d) && d == std::floor(d) && std::fabs(d) <= 9007199254740992.0;
}

// Row ids are compared byte for byte on every database: printable ASCII only, so that no two
// ids a till tells apart are stored as one (a BOM, a lone surrogate, letters of another script).
bool plainId(const QString& id)
{
    if (id.isEmpty() || id.size() > 100)
        return false;
    for (QChar c : id)
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            return false;
    return true;
}

// The edit time of each column of a mergeable row: a few whole numbers, by column name.
bool validStamps(const QJsonObject& stamps)
{
    if (stamps.size() > 64)
        return false;
    for (auto it = stamps.begin(); it != stamps.end(); ++it)
        if (!plainId(it.key()) || !wholeNumber(it.value()))
            return false;
    return true;
}

SyncRow parseRow(const QString& table, const QJsonValue& value)
{
    if (!value.isObject())
        throw notWireFormat();
    const QJsonObject row = value.toObject();
    const QJsonValue id = row.value(QStringLiteral("id"));
    const QJsonValue updatedAt = row.value(QStringLiteral("updated_at"));
    if (!id.isString() || !plainId(id.toString()) || !wholeNumber(updatedAt))
        throw notWireFormat();
    const bool mergeable = SyncController::mergeable.contains(table);
    for (auto it = row.begin(); it != row.end(); ++it) {
        if (mergeable && it.key() == QLatin1String("stamps") && it->isObject() && validStamps(it->toObject()))
            continue;
        if (it->isObject() || it->isArray())
            throw notWireFormat();
    }
    SyncRow out;
    out.table = table;
    out.id = id.toString();
    out.updatedAt = qint64(updatedAt.toDouble());
    out.data = QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact));
    out.mergeable = mergeable;
    if (mergeable)
        out.object = row;
    return out;
}

// A till's cursors as it sends them with a push: an object of the cursor texts it was given.
QList<SyncCursor> pushedCursors(const QJsonValue& value)
{
    QList<SyncCursor> out;
    if (value.isUndefined() || value.isNull())
        return out;
    if (!value.isObject())
        throw notWireFormat();
    const QJsonObject cursors = value.toObject();
    for (auto it = cursors.begin(); it != cursors.end(); ++it) {
        SyncCursor c;
        const QString text = it->isDouble() && wholeNumber(*it) ? QString::number(qint64(it->toDouble()))
                                                                : it->toString(QStringLiteral("-"));
        if (!SyncCursor::parse(text, c))
            throw notWireFormat();
        out.append(c);
    }
    return out;
}

} // namespace

void SyncController::addRoutes(Router& router)
{
    // Storing rows again changes nothing, so the push keeps its answer in its own transaction.
    router.addRepeatable("POST", QStringLiteral("sync/push"), Router::Access::SignedIn,
                         [this](const ApiRequest& r) { return push(r); });
    router.addText("GET", QStringLiteral("sync/pull"), Router::Access::SignedIn,
                   [this](const ApiRequest& r) { return pull(r); });
}

QJsonObject SyncController::push(const ApiRequest& request)
{
    const QJsonValue body = request.body.value(QStringLiteral("tables"));
    if (!body.isObject())
        throw notWireFormat();
    // Everything is checked before anything is stored.
    QList<SyncRow> rows;
    const QJsonObject byTable = body.toObject();
    for (const QString& table : tables) {
        const QJsonValue list = byTable.value(table);
        if (list.isUndefined())
            continue;
        if (!list.isArray())
            throw notWireFormat();
        const QJsonArray items = list.toArray();
        if (rows.size() + items.size() > m_ctx.config.maxPushRows)
            throw ApiError(413, QStringLiteral("too_many_rows"), QStringLiteral("Request failed"));
        for (const QJsonValue& row : items)
            rows.append(parseRow(table, row));
    }
    for (auto it = byTable.begin(); it != byTable.end(); ++it) {
        if (!tables.contains(it.key()))
            throw notWireFormat();
    }
    // Checked before this push moves the positions on: a cursor beyond the last position means
    // this database was put back from an older backup, and the till must send all it holds.
    const QList<SyncCursor> cursors = pushedCursors(request.body.value(QStringLiteral("since")));
    const bool restored = !m_ctx.sync.known(request.accountId, cursors);
    const SyncStore::Pushed pushed =
        m_ctx.sync.push(request.accountId, rows, originOf(request, request.text(QStringLiteral("origin"))));
    QJsonObject out{{QStringLiteral("stored"), pushed.stored}};
    // The till sends this back ("pushed"): rows it sent that no pull cursor has passed yet are
    // then missed too when this database is put back from an older backup.
    if (pushed.lastSeq > 0)
        out.insert(QStringLiteral("position"), pushed.cursor());
    if (restored)
        out.insert(QStringLiteral("restored"), true);
    return out;
}

QByteArray SyncController::pull(const ApiRequest& request)
{
    QHash<QString, SyncCursor> since;
    QHash<QString, qint64> sinceValue; // as the till sent it
    for (const auto& [key, value] : request.http.query.queryItems(QUrl::FullyDecoded)) {
        if (!key.startsWith(QLatin1String("since[")))
            continue;
        const QString table = key.mid(6).chopped(key.endsWith(QLatin1Char(']')) ? 1 : 0);
        SyncCursor cursor;
        if (!key.endsWith(QLatin1Char(']')) || !tables.contains(table) || !SyncCursor::parse(value, cursor))
            throw notWireFormat();
        since.insert(table, cursor);
        sinceValue.insert(table, value.toLongLong());
    }
    // Cursors this database never gave were given before it was put back from an older backup:
    // answer from the beginning and say so, so the till sends again what it holds.
    QList<SyncCursor> checked = since.values();
    // Where the service put this till's last pushed rows, which its cursors may not have passed.
    if (const QString pushed = request.queryValue(QStringLiteral("pushed")); !pushed.isEmpty()) {
        SyncCursor cursor;
        if (!SyncCursor::parse(pushed, cursor))
            throw notWireFormat();
        checked.append(cursor);
    }
    const bool restored = !m_ctx.sync.known(request.accountId, checked);
    if (restored) {
        since.clear();
        sinceValue.clear();
    }
    // A till that asks for it does not get back what it sent under this sign-in from this copy.
    const QString skipOwn = request.queryValue(QStringLiteral("skip_own"));
    const QString origin = skipOwn.isEmpty() || skipOwn.size() > 64 ? QString() : originOf(request, skipOwn);
    // Each stored row is already the compact JSON text of its object: it goes into the answer
    // as it is, with no decoding and writing again per row.
    struct Part {
        QByteArray list = "[";
        int scanned = 0;
        int listed = 0;
        qint64 from = 0;
        qint64 last = 0;
        bool full = false;
    };
    QList<Part> parts(tables.size());
    for (qsizetype i = 0; i < tables.size(); ++i)
        parts[i].from = parts[i].last = since.value(tables[i]).seq;
    bool more = false;
    // All tables are read in one statement, in steps of what the page still has room for, so
    // rows past the page are not read (PostgreSQL would send them all), yet rows left out do not
    // end the page early: a table whose rows were passed over is read on in the next step.
    // Rows this sign-in sent itself are passed over (a large first sync would otherwise come
    // straight back), at most `scanLimit` rows per table and request in all.
    for (;;) {
        QList<SyncStore::Read> reads;
        QList<qsizetype> partOf;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const Part& p = parts[i];
            if (p.full)
                continue;
            reads.append({tables[i], p.last, qMin(pageSize - p.listed, scanLimit - p.scanned)});
            partOf.append(i);
        }
        if (reads.isEmpty())
            break;
        const QList<StoredRun> runs = m_ctx.sync.after(request.accountId, reads, origin);
        for (qsizetype r = 0; r < runs.size(); ++r) {
            const StoredRun& run = runs[r];
            Part& p = parts[partOf[r]];
            p.scanned += run.scanned;
            if (run.listed > 0) {
                if (p.listed > 0)
                    p.list += ',';
                p.list += run.list; // appended as it is, not through a temporary copy
                p.listed += run.listed;
            }
            if (run.scanned > 0)
                p.last = run.last;
            if (!run.further)
                p.full = true; // the table has no more rows
            else if (p.listed == pageSize || p.scanned == scanLimit)
                more = p.full = true;
        }
    }
    QList<qint64> moved;
    for (const Part& p : parts)
        if (p.last != p.from)
            moved.append(p.last);
    const Positions positions = moved.isEmpty() ? Positions() : m_ctx.sync.positions(request.accountId, moved);
    QHash<QString, QByteArray> lists;
    QHash<QString, qint64> next;
    qsizetype size = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        Part& p = parts[i];
        p.list += ']';
        size += p.list.size() + tables[i].size() + 24;
        lists.insert(tables[i], p.list);
        next.insert(tables[i], p.last == p.from ? sinceValue.value(tables[i], 0) : positions.cursorFor(p.last));
    }
    // The members in the order a JSON object is written in (sorted by name), as they always were.
    QStringList names = tables;
    names.sort();
    QByteArray out;
    out.reserve(size + 64);
    out += more ? R"({"more":true,"next":{)" : R"({"more":false,"next":{)";
    for (qsizetype i = 0; i < names.size(); ++i)
        out += (i ? ",\"" : "\"") + names[i].toLatin1() + "\":" + QByteArray::number(next.value(names[i]));
    out += restored ? R"(},"ok":true,"restored":true,"tables":{)" : R"(},"ok":true,"tables":{)";
    for (qsizetype i = 0; i < names.size(); ++i) {
        out += i ? ",\"" : "\"";
        out += names[i].toLatin1();
        out += "\":";
        out += lists.value(names[i]); // appended as it is, not through a temporary copy
    }
    out += "}}";
    return out;
}

} // namespace tovik::service
