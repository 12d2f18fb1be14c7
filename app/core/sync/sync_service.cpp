#include "core/sync/sync_service.h"

#include "core/db/app_db.h"
#include "core/session/session.h"
#include "core/sync/sync_tables.h"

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
    for (const QString& c : t.columns)
        o.insert(c, QJsonValue::fromVariant(row.value(c)));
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

void SyncService::pushNext()
{
    QJsonObject tables;
    bool any = false;
    m_sent.clear();
    try {
        for (const SyncTable& t : syncTables()) {
            const Rows rows = store()->unsentRows(t.name, kPushBatch);
            QJsonArray list;
            for (const Row& row : rows)
                list.append(rowToJson(row, t));
            any = any || !rows.isEmpty();
            m_sent.insert(t.name, rows);
            tables.insert(t.name, list);
        }
    } catch (const DbError& e) {
        return failWith(e.message());
    }
    if (!any) {
        m_cursors = QJsonObject();
        for (const SyncTable& t : syncTables())
            m_cursors.insert(t.name, 0);
        const QString saved = m_session.prefs().getString(QStringLiteral("sync_state")).value_or(QStringLiteral("{}"));
        const QJsonObject stored = QJsonDocument::fromJson(saved.toUtf8()).object();
        for (auto it = stored.begin(); it != stored.end(); ++it)
            m_cursors.insert(it.key(), it.value());
        return pullNext();
    }
    ApiArgs args;
    args.body = QJsonObject{{QStringLiteral("tables"), tables}};
    m_session.request(QStringLiteral("POST"), QStringLiteral("sync/push"), args, this, [this](const ApiResult& r) {
        if (!r.ok())
            return failWith(r.error().message(), r.error().isNetwork());
        try {
            for (const SyncTable& t : syncTables())
                store()->markSynced(t.name, m_sent.value(t.name));
        } catch (const DbError& e) {
            return failWith(e.message());
        }
        pushNext();
    });
}

void SyncService::pullNext()
{
    ApiArgs args;
    for (const SyncTable& t : syncTables())
        args.query.insert(QStringLiteral("since[") + t.name + QLatin1Char(']'), cursorText(m_cursors.value(t.name)));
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
    try {
        const QJsonObject tables = answer.value(QStringLiteral("tables")).toObject();
        for (auto it = tables.begin(); it != tables.end(); ++it) {
            if (!findSyncTable(it.key())) {
                qWarning("Sync: ignoring rows of unknown table %s", qPrintable(it.key()));
                continue;
            }
            Rows rows;
            for (const QJsonValue& v : it.value().toArray())
                rows.append(v.toObject().toVariantMap());
            store()->applyPulled(it.key(), rows);
        }
    } catch (const DbError& e) {
        return failWith(e.message());
    }
    const QJsonObject nextCursors = next.toObject();
    for (auto it = nextCursors.begin(); it != nextCursors.end(); ++it)
        m_cursors.insert(it.key(), it.value());
    m_session.prefs().setString(QStringLiteral("sync_state"),
                                QString::fromUtf8(QJsonDocument(m_cursors).toJson(QJsonDocument::Compact)));
    m_session.prefs().waitForSaved();
    if (answer.value(QStringLiteral("more")).toBool(false))
        return pullNext();
    succeed();
}

void SyncService::succeed()
{
    if (!m_store || m_session.db() != m_store.data())
        return failWith(QStringLiteral("The shop's data was closed during sync"));
    try {
        m_session.applySettingsFromDb();
        m_session.refreshStaff();
    } catch (const DbError& e) {
        // Runs from the network's answer: an exception would leave through the event loop.
        return failWith(e.message());
    }
    m_lastSync = QDateTime::currentDateTime();
    m_session.refreshAccountRecord();
    endPass();
}

void SyncService::failWith(const QString& message, bool network)
{
    if (!network)
        m_lastError = message;
    endPass();
}

void SyncService::endPass()
{
    m_busy = false;
    m_store.clear();
    m_sent.clear();
    if (m_session.db())
        refreshPending(); // tells the listeners
    else
        emit changed();
}

void SyncService::refreshPending()
{
    AppDb* db = m_session.db();
    if (!db)
        return;
    try {
        m_pending = db->pendingCount();
    } catch (const DbError&) {
        return;
    }
    emit changed();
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
