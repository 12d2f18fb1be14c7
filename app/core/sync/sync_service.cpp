#include "core/sync/sync_service.h"

#include "core/db/app_db.h"
#include "core/session/session.h"
#include "core/sync/sync_tables.h"

#include <memory>

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkInformation>
#include <QTimer>

#include <cmath>

namespace tovik {
namespace {

QJsonObject rowToJson(const Row& row, const SyncTable& t)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), row.value(QStringLiteral("id")).toString());
    o.insert(QStringLiteral("updated_at"), QJsonValue(row.value(QStringLiteral("updated_at")).toLongLong()));
    // SQLite's NULL reads as a null text, which QJsonValue would send as "".
    for (const QString& c : t.columns) {
        const QVariant v = row.value(c);
        o.insert(c, v.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue::fromVariant(v));
    }
    return o;
}

// A cursor goes back as the text it was: numbers in their plain decimal form.
QString cursorText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (std::floor(d) == d && std::fabs(d) < 9e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 17);
    }
    return QStringLiteral("0");
}

} // namespace

SyncService::SyncService(Session& session, QObject* parent) : QObject(parent), m_session(session) {}

SyncService::~SyncService() { dispose(); }

void SyncService::start()
{
    if (!m_listening) {
        m_listening = true;
        if (QNetworkInformation::loadDefaultBackend()
            || QNetworkInformation::load(QNetworkInformation::Feature::Reachability)) {
            if (auto* info = QNetworkInformation::instance())
                connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { syncNow(); });
        }
    }
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setInterval(kIntervalMs);
        connect(m_timer, &QTimer::timeout, this, &SyncService::syncNow);
        m_timer->start();
    }
    syncNow();
}

void SyncService::dispose()
{
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    if (m_listening) {
        if (auto* info = QNetworkInformation::instance())
            disconnect(info, nullptr, this, nullptr);
        m_listening = false;
    }
}

AppDb* SyncService::store()
{
    if (!m_store)
        throw DbError(QStringLiteral("The shop's data was closed during sync"));
    return m_store.data();
}

void SyncService::syncNow()
{
    if (m_busy || !m_session.token() || !m_session.db())
        return;
    m_store = m_session.db();
    m_busy = true;
    m_lastError.reset();
    loadCursors();
    emit changed();
    const qint64 sentAt = nowMs();
    m_session.request(QStringLiteral("GET"), QStringLiteral("ping"), {}, this,
                      [this, sentAt](const ApiResult& r) { pingDone(r, sentAt); });
}

void SyncService::pingDone(const ApiResult& r, qint64 sentAtMs)
{
    if (!r.ok())
        return failWith(r.error().message(), r.error().isNetwork());
    const QJsonObject answer = r.data();
    const QJsonValue serverTime = answer.value(QStringLiteral("server_time"));
    if (serverTime.isDouble()) {
        // The service answered somewhere between sending and now; take the middle.
        const qint64 localMid = sentAtMs + (nowMs() - sentAtMs) / 2;
        m_clockOffsetMs = localMid - static_cast<qint64>(serverTime.toDouble());
    }
    const double version = answer.value(QStringLiteral("api_version")).toDouble(1);
    if (version < kMinApiVersion)
        return failWith(QStringLiteral("Server needs an update: upload the latest backend files (sync is paused, "
                                       "your data is safe on this device)."));
    pushNext();
}

void SyncService::runInStore(StoreWorker::Job job, std::function<void(const QVariant&)> then)
{
    try {
        store()->worker().post(std::move(job), this,
                               [this, then = std::move(then)](const QVariant& value, const QString& error) {
                                   if (!error.isEmpty())
                                       return failWith(error);
                                   if (!m_store)
                                       return failWith(QStringLiteral("The shop's data was closed during sync"));
                                   then(value);
                               });
    } catch (const DbError& e) {
        failWith(e.message());
    }
}

void SyncService::pushNext()
{
    // Reading the batch and writing it as JSON happen beside the screen, on the store's worker.
    auto batch = std::make_shared<PushBatch>();
    runInStore(
        [batch](AppDb& db) {
            QJsonObject tables;
            bool any = false;
            for (const SyncTable& t : syncTables()) {
                const Rows rows = db.unsentRows(t.name, kPushBatch);
                QJsonArray list;
                Rows sent;
                sent.reserve(rows.size());
                for (const Row& row : rows) {
                    list.append(rowToJson(row, t));
                    sent.append({{QStringLiteral("id"), row.value(QStringLiteral("id"))},
                                 {QStringLiteral("updated_at"), row.value(QStringLiteral("updated_at"))}});
                }
                any = any || !rows.isEmpty();
                batch->sent.insert(t.name, sent);
                tables.insert(t.name, list);
            }
            batch->body = QJsonObject{{QStringLiteral("tables"), tables}};
            return QVariant(any);
        },
        [this, batch](const QVariant& any) {
            if (!any.toBool())
                return startPull();
            ApiArgs args;
            QJsonObject body = batch->body;
            body.insert(QStringLiteral("origin"), origin());
            args.body = body;
            m_session.request(QStringLiteral("POST"), QStringLiteral("sync/push"), args, this,
                              [this, batch](const ApiResult& r) {
                                  if (!r.ok())
                                      return failWith(r.error().message(), r.error().isNetwork());
                                  runInStore(
                                      [batch](AppDb& db) {
                                          db.markSyncedAll(batch->sent);
                                          return QVariant();
                                      },
                                      [this](const QVariant&) { pushNext(); });
                              });
        });
}

void SyncService::loadCursors()
{
    m_cursors = QJsonObject();
    for (const SyncTable& t : syncTables())
        m_cursors.insert(t.name, 0);
    const QString saved = m_session.prefs().getString(QStringLiteral("sync_state")).value_or(QStringLiteral("{}"));
    const QJsonObject stored = QJsonDocument::fromJson(saved.toUtf8()).object();
    for (auto it = stored.begin(); it != stored.end(); ++it)
        m_cursors.insert(it.key(), it.value());
    // This copy of the shop's file, as the service knows it: what it pushed under this name
    // does not come back in its pulls. It goes with the cursors, so a sign-out or a restored
    // file (both drop them) starts a new name and gets everything back.
    if (!m_cursors.value(QStringLiteral("origin")).isString()) {
        m_cursors.insert(QStringLiteral("origin"), newId());
        m_session.prefs().setString(QStringLiteral("sync_state"),
                                    QString::fromUtf8(QJsonDocument(m_cursors).toJson(QJsonDocument::Compact)));
    }
}

QString SyncService::origin() const { return m_cursors.value(QStringLiteral("origin")).toString(); }

void SyncService::startPull()
{
    // Rows this sign-in pushed are in the store already, unless the file was put back from a
    // copy: then everything comes again, the till's own rows included.
    m_skipOwn = !m_session.prefs().getBool(QStringLiteral("sync_refetch")).value_or(false);
    m_pulledRows = 0;
    pullNext();
}

void SyncService::pullNext()
{
    ApiArgs args;
    for (const SyncTable& t : syncTables())
        args.query.insert(QStringLiteral("since[") + t.name + QLatin1Char(']'), cursorText(m_cursors.value(t.name)));
    // What this sign-in pushed is in the store already; the service passes over it.
    if (m_skipOwn)
        args.query.insert(QStringLiteral("skip_own"), origin());
    m_session.request(QStringLiteral("GET"), QStringLiteral("sync/pull"), args, this,
                      [this](const ApiResult& r) { pullDone(r); });
}

void SyncService::pullDone(const ApiResult& r)
{
    if (!r.ok())
        return failWith(r.error().message(), r.error().isNetwork());
    const QJsonObject answer = r.data();
    const QJsonValue next = answer.value(QStringLiteral("next"));
    if (!next.isObject())
        return failWith(QStringLiteral("Unexpected server response (no sync cursors)"));
    const QJsonObject tables = answer.value(QStringLiteral("tables")).toObject();
    runInStore(
        [tables](AppDb& db) {
            qint64 stored = 0;
            for (auto it = tables.begin(); it != tables.end(); ++it) {
                if (!findSyncTable(it.key())) {
                    qWarning("Sync: ignoring rows of unknown table %s", qPrintable(it.key()));
                    continue;
                }
                const QJsonArray list = it.value().toArray();
                Rows rows;
                rows.reserve(list.size());
                for (const QJsonValue& v : list)
                    rows.append(v.toObject().toVariantMap());
                db.applyPulled(it.key(), rows);
                stored += rows.size();
            }
            return QVariant(stored);
        },
        [this, answer, next](const QVariant& stored) {
            m_pulledRows += stored.toLongLong();
            const QJsonObject nextCursors = next.toObject();
            for (auto it = nextCursors.begin(); it != nextCursors.end(); ++it)
                m_cursors.insert(it.key(), it.value());
            // The page's rows are committed before its cursors are saved, so a cursor write
            // that the disk has not caught up with only makes the next pass pull that page
            // again; the pass does not wait for it.
            m_session.prefs().setString(QStringLiteral("sync_state"),
                                        QString::fromUtf8(QJsonDocument(m_cursors).toJson(QJsonDocument::Compact)));
            if (answer.value(QStringLiteral("more")).toBool(false))
                return pullNext();
            if (m_pulledRows < kOptimizeAfterRows)
                return succeed();
            // Many new rows: let SQLite refresh the statistics its planner relies on.
            runInStore(
                [](AppDb& db) {
                    db.exec(QStringLiteral("PRAGMA optimize"));
                    return QVariant();
                },
                [this](const QVariant&) { succeed(); });
        });
}

void SyncService::succeed()
{
    if (!m_store || m_session.db() != m_store.data())
        return failWith(QStringLiteral("The shop's data was closed during sync"));
    try {
        m_session.applySettingsFromDb();
        m_session.refreshStaff(true); // rebuilds the screens only when the list changed
    } catch (const DbError& e) {
        // Runs from the network's answer: an exception would leave through the event loop.
        return failWith(e.message());
    }
    if (!m_skipOwn)
        m_session.prefs().remove(QStringLiteral("sync_refetch")); // the copy has caught up
    m_lastSync = QDateTime::currentDateTime();
    m_session.refreshAccountRecord();
    endPass();
}

void SyncService::failWith(const QString& message, bool network)
{
    if (!m_busy)
        return;
    if (!network)
        m_lastError = message;
    endPass();
}

void SyncService::endPass()
{
    m_store.clear();
    AppDb* db = m_session.db();
    if (!db) {
        m_busy = false;
        emit changed();
        return;
    }
    // The pass ends when the count of what is still unsent is in, so `busy` and `pending`
    // change together.
    countPending(db, [this] {
        m_busy = false;
        emit changed();
    });
}

void SyncService::countPending(AppDb* db, std::function<void()> then)
{
    try {
        db->worker().post([](AppDb& store) { return QVariant(store.pendingCount()); }, this,
                          [this, then = std::move(then)](const QVariant& value, const QString& error) {
                              if (error.isEmpty())
                                  m_pending = value.toInt();
                              then();
                          });
    } catch (const DbError&) {
        then();
    }
}

void SyncService::refreshPending()
{
    AppDb* db = m_session.db();
    if (!db)
        return;
    countPending(db, [this] { emit changed(); });
}

QString SyncService::clockWarning() const
{
    if (!m_clockOffsetMs || std::llabs(*m_clockOffsetMs) <= kClockToleranceMs)
        return {};
    const qint64 minutes = (std::llabs(*m_clockOffsetMs) + 30000) / 60000;
    return (*m_clockOffsetMs > 0 ? QStringLiteral("This till's clock is %1 minutes ahead. Set the right date and "
                                                  "time, or sales are dated wrongly.")
                                 : QStringLiteral("This till's clock is %1 minutes behind. Set the right date and "
                                                  "time, or sales are dated wrongly."))
        .arg(minutes);
}

} // namespace tovik
