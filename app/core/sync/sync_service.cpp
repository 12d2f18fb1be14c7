#include "core/sync/sync_service.h"

#include "core/db/app_db.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "core/sync/pull_page.h"
#include "core/sync/sync_tables.h"

#include <memory>

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkInformation>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <utility>

namespace tovik {
namespace {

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

// The service lost rows this file holds: every row goes up again and every table is pulled from
// the start.
void sendEverythingAgain(AppDb& db)
{
    db.markAllUnsent();
    QHash<QString, QString> reset;
    for (const SyncTable& t : syncTables())
        reset.insert(QStringLiteral("cursor:") + t.name, QString());
    reset.insert(QStringLiteral("pushed"), QString());
    db.setSyncState(reset);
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
    m_pushBytes = kPushBytes;
    emit changed();
    loadState([this] {
        const qint64 sentAt = m_store ? m_store->_now() : nowMs();
        // The till's clock goes with the ping, so the service can tell the shop's other tills
        // when it is wrong.
        ApiArgs ping;
        ping.query.insert(QStringLiteral("client_time"), QString::number(sentAt));
        m_session.request(QStringLiteral("GET"), QStringLiteral("ping"), ping, this,
                          [this, sentAt](const ApiResult& r) { pingDone(r, sentAt); });
    });
}

void SyncService::pingDone(const ApiResult& r, qint64 sentAtMs)
{
    if (!r.ok())
        return failWith(r.error().message(), r.error().isNetwork());
    const QJsonObject answer = r.data();
    const QJsonValue serverTime = answer.value(QStringLiteral("server_time"));
    if (serverTime.isDouble()) {
        // The service answered somewhere between sending and now; take the middle.
        const qint64 now = m_store ? m_store->_now() : nowMs();
        const qint64 localMid = sentAtMs + (now - sentAtMs) / 2;
        m_clockOffsetMs = localMid - static_cast<qint64>(serverTime.toDouble());
    }
    m_otherClocks.clear();
    for (const QJsonValue& v : answer.value(QStringLiteral("clocks")).toArray()) {
        const QJsonObject c = v.toObject();
        const QString name = c.value(QStringLiteral("device_name")).toString().trimmed();
        const QJsonValue offset = c.value(QStringLiteral("offset_ms"));
        if (!name.isEmpty() && offset.isDouble())
            m_otherClocks.append({name, static_cast<qint64>(offset.toDouble())});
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
        // The job's own time, measured on the worker and read here once it has answered.
        auto spent = std::make_shared<qint64>(0);
        auto timed = [job = std::move(job), spent](AppDb& db) {
            QElapsedTimer clock;
            clock.start();
            struct Stop {
                QElapsedTimer& clock;
                qint64& spent;
                ~Stop() { spent = clock.nsecsElapsed(); }
            } stop{clock, *spent};
            return job(db);
        };
        // An answer for a pass that has ended since (a later page's request failed) is dropped.
        store()->worker().post(std::move(timed), this,
                               [this, pass = m_pass, phase = m_phase, spent,
                                then = std::move(then)](const QVariant& value, const QString& error) {
                                   if (pass != m_pass)
                                       return;
                                   if (phase == m_phase && times())
                                       times()->storeNs += *spent;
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

void SyncService::enterPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    if (PassTimes* t = times())
        t->wallNs = m_phaseClock.nsecsElapsed();
    m_phase = phase;
    m_phaseClock.start();
}

qint64 SyncService::requestStarted() const { return m_phaseClock.isValid() ? m_phaseClock.nsecsElapsed() : 0; }

void SyncService::requestEnded(qint64 startedNs)
{
    if (PassTimes* t = times()) {
        t->requestNs += m_phaseClock.nsecsElapsed() - startedNs;
        ++t->requests;
    }
}

void SyncService::pushNext()
{
    enterPhase(Phase::Push);
    // Reading the batch and writing it as JSON happen beside the screen, on the store's worker.
    auto batch = std::make_shared<PushBatch>();
    const qint64 maxBytes = m_pushBytes;
    // The service compares these with its own positions: a cursor it never gave means it was put
    // back from an older copy and lost what this till sent since.
    QJsonObject since = cursorsToSend();
    if (!m_pushed.isEmpty())
        since.insert(QStringLiteral("pushed"), m_pushed);
    QJsonObject head{{QStringLiteral("origin"), m_origin}, {QStringLiteral("since"), since}};
    runInStore(
        [batch, maxBytes, head](AppDb& db) {
            // The body is written as text straight from the stored rows: "tables" with one
            // member per synced table, in their order, each a list of row objects.
            QByteArray& body = batch->body;
            body = QJsonDocument(head).toJson(QJsonDocument::Compact);
            body.chop(1);
            body += ",\"tables\":{";
            // What closing every table's list and the body can still take.
            qsizetype closing = 2;
            for (const SyncTable& t : syncTables())
                closing += t.name.size() + 6;
            bool firstTable = true;
            for (const SyncTable& t : syncTables()) {
                if (!std::exchange(firstTable, false))
                    body += ',';
                body += '"';
                body += t.name.toLatin1();
                body += "\":[";
                closing -= t.name.size() + 6;
                Rows sent;
                // Once the request is full, the other tables go as empty lists.
                if (body.size() + closing < maxBytes) {
                    const auto fits = [&](qsizetype size) {
                        return batch->rows + sent.size() == 0 || body.size() + size + 1 + closing <= maxBytes;
                    };
                    db.unsentJson(t.name, kPushBatch, fits, body, sent);
                }
                body += ']';
                batch->rows += int(sent.size());
                batch->sent.insert(t.name, sent);
            }
            body += "}}";
            return QVariant(batch->rows > 0);
        },
        [this, batch](const QVariant& any) {
            if (!any.toBool())
                return startPull();
            ApiArgs args;
            args.bodyText = batch->body;
            m_session.request(QStringLiteral("POST"), QStringLiteral("sync/push"), args, this,
                              [this, batch, sent = requestStarted()](const ApiResult& r) {
                                  requestEnded(sent);
                                  pushDone(r, batch);
                              });
        });
}

void SyncService::pushDone(const ApiResult& r, const std::shared_ptr<PushBatch>& batch)
{
    if (!r.ok()) {
        const QString code = r.error().error();
        const bool tooBig = code == QLatin1String("too_large") || code == QLatin1String("too_many_rows");
        if (tooBig && batch->rows > 1) {
            // Smaller requests until the service takes them.
            m_pushBytes = std::max<qint64>(1, m_pushBytes / 2);
            return pushNext();
        }
        if (tooBig) {
            for (auto it = batch->sent.cbegin(); it != batch->sent.cend(); ++it)
                if (!it.value().isEmpty())
                    return failWith(QStringLiteral("A row of %1 is too large for the server (id %2); it stays on this "
                                                   "till until it is made smaller.")
                                        .arg(it.key(), it.value().first().value(QStringLiteral("id")).toString()));
        }
        return failWith(r.error().message(), r.error().isNetwork());
    }
    if (r.data().value(QStringLiteral("restored")).toBool(false))
        return serviceRestored([this] { pushNext(); });
    // Where the service put the rows: a pull cursor may not have passed them yet, and a service
    // put back from an older backup is found by this position too.
    const QJsonValue position = r.data().value(QStringLiteral("position"));
    const QString pushed = position.isDouble() ? cursorText(position) : m_pushed;
    runInStore(
        [batch, pushed](AppDb& db) {
            // A mark lost to a power cut only sends the rows again.
            AppDb::RefetchableCommits relaxed(db);
            AppDb::Transaction tx(db);
            db.markSyncedAll(batch->sent);
            db.setSyncState({{QStringLiteral("pushed"), pushed}});
            tx.commit();
            return QVariant();
        },
        [this, pushed](const QVariant&) {
            m_pushed = pushed;
            pushNext();
        });
}

void SyncService::loadState(std::function<void()> then)
{
    auto origin = std::make_shared<QString>();
    runInStore(
        [origin](AppDb& db) {
            QHash<QString, QString> state = db.syncState();
            // The name this copy of the shop file pushes under; what it pushed does not come back
            // in its pulls. It lives in the file, so a file put back from a copy or lost and made
            // anew gets a new name (and everything back).
            if (state.value(QStringLiteral("origin")).isEmpty()) {
                state.insert(QStringLiteral("origin"), newId());
                db.setSyncState({{QStringLiteral("origin"), state.value(QStringLiteral("origin"))}});
            }
            *origin = state.value(QStringLiteral("origin"));
            QVariantMap cursors;
            cursors.insert(QStringLiteral("pushed"), state.value(QStringLiteral("pushed")));
            for (const SyncTable& t : syncTables())
                cursors.insert(t.name, state.value(QStringLiteral("cursor:") + t.name, QStringLiteral("0")));
            return QVariant(cursors);
        },
        [this, origin, then = std::move(then)](const QVariant& cursors) {
            m_origin = *origin;
            m_cursors.clear();
            QVariantMap map = cursors.toMap();
            m_pushed = map.take(QStringLiteral("pushed")).toString();
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                m_cursors.insert(it.key(), it.value().toString());
            then();
        });
}

QJsonObject SyncService::cursorsToSend() const
{
    QJsonObject out;
    for (const SyncTable& t : syncTables())
        out.insert(t.name, m_cursors.value(t.name, QStringLiteral("0")));
    return out;
}

void SyncService::serviceRestored(std::function<void()> then)
{
    qWarning("Sync: the server lost rows this till holds; sending everything again");
    runInStore(
        [](AppDb& db) {
            AppDb::Transaction tx(db);
            sendEverythingAgain(db);
            tx.commit();
            return QVariant();
        },
        [this, then = std::move(then)](const QVariant&) {
            for (const SyncTable& t : syncTables())
                m_cursors.insert(t.name, QStringLiteral("0"));
            m_pushed.clear();
            m_again = true;
            then();
        });
}

void SyncService::startPull()
{
    enterPhase(Phase::Pull);
    m_pulledRows = 0;
    m_askCursors = m_cursors;
    m_decoding = false;
    m_storing = false;
    m_waiting.clear();
    m_askLater = false;
    m_pullFailure.reset();
    pullNext();
}

void SyncService::pullNext()
{
    m_askLater = false;
    ApiArgs args;
    for (const SyncTable& t : syncTables())
        args.query.insert(QStringLiteral("since[") + t.name + QLatin1Char(']'),
                          m_askCursors.value(t.name, QStringLiteral("0")));
    // What this copy pushed is in the store already; the service passes over it.
    args.query.insert(QStringLiteral("skip_own"), m_origin);
    if (!m_pushed.isEmpty())
        args.query.insert(QStringLiteral("pushed"), m_pushed);
    args.answerAsText = true; // decoded beside the screen, with the page's rows
    m_session.request(QStringLiteral("GET"), QStringLiteral("sync/pull"), args, this,
                      [this, pass = m_pass, sent = requestStarted()](const ApiResult& r) {
                          if (pass != m_pass)
                              return;
                          requestEnded(sent);
                          pullDone(r);
                      });
}

struct SyncService::DecodedPage {
    std::optional<PullPage> page;
    QHash<QString, QString> cursors; // stored with the page: those before it and its "next"
};

// Pages are pipelined: as soon as a page is decoded (on a thread of the pool, never on the event
// loop), the next one is asked for while the store writes, so the service's and the network's time
// hide behind the store's. Pages are stored strictly in order with their cursors, by one store job
// at a time: the pages decoded while a job runs go together in the next job, in one transaction
// (fewer commits, each page of the file written once for all of them), until they hold kRowsPerJob rows. A
// job is posted only once the one before has answered, so a page that failed to store ends the
// pass before a later page (whose cursors lie past it) could be stored.
void SyncService::pullDone(const ApiResult& r)
{
    if (!r.ok()) {
        // The pages already under way are stored with their cursors first.
        if (m_storing || !m_waiting.isEmpty()) {
            m_pullFailure = std::make_pair(r.error().message(), r.error().isNetwork());
            return;
        }
        return failWith(r.error().message(), r.error().isNetwork());
    }
    m_decoding = true;
    auto spent = std::make_shared<qint64>(0);
    QtConcurrent::run([text = r.text(), spent] {
        QElapsedTimer clock;
        clock.start();
        auto decoded = std::make_shared<DecodedPage>();
        QString error;
        decoded->page = decodePullPage(text, &error);
        *spent = clock.nsecsElapsed();
        return std::make_pair(decoded, error);
    }).then(this, [this, pass = m_pass, spent](const std::pair<std::shared_ptr<DecodedPage>, QString>& result) {
        if (pass != m_pass)
            return;
        m_decoding = false;
        if (PassTimes* t = times())
            t->decodeNs += *spent;
        const auto& [decoded, error] = result;
        if (!decoded->page)
            return failWith(error);
        const PullPage& page = *decoded->page;
        QHash<QString, QString> cursors = m_askCursors;
        if (page.restored) {
            // The answer starts again from the beginning: everything here is marked to be sent
            // again before the page is stored, and every cursor starts from 0.
            for (const SyncTable& t : syncTables())
                cursors.insert(t.name, QStringLiteral("0"));
            m_pushed.clear(); // the next request must not name what the service lost either
            m_again = true;   // and a pass right after this one sends everything again
        }
        for (auto it = page.next.begin(); it != page.next.end(); ++it)
            if (findSyncTable(it.key()))
                cursors.insert(it.key(), cursorText(it.value()));
        m_askCursors = decoded->cursors = cursors;
        m_waiting.append(decoded);
        if (page.more) {
            if (m_waiting.size() < kPagesAhead)
                pullNext();
            else
                m_askLater = true; // once the store has taken the pages waiting
        }
        storeWaiting();
    });
}

void SyncService::storeWaiting()
{
    if (m_storing || m_waiting.isEmpty())
        return;
    // A page of a service put back from an older copy starts a job of its own.
    QList<std::shared_ptr<DecodedPage>> pages;
    qsizetype rows = 0;
    while (!m_waiting.isEmpty() && (pages.isEmpty() || (!m_waiting.front()->page->restored && rows < kRowsPerJob))) {
        for (const auto& [table, tableRows] : m_waiting.front()->page->tables)
            rows += tableRows.size();
        pages.append(m_waiting.takeFirst());
    }
    const bool restored = pages.front()->page->restored;
    if (restored)
        qWarning("Sync: the server lost rows this till holds; sending everything again");
    m_storing = true;
    runInStore(
        [pages, restored](AppDb& db) {
            qint64 stored = 0;
            // The pages' rows and their cursors commit together: a till stopped half way (or a
            // power cut before they reached the disk) pulls those pages again, never skips one.
            AppDb::RefetchableCommits relaxed(db);
            AppDb::Transaction tx(db);
            if (restored)
                sendEverythingAgain(db);
            for (const auto& decoded : pages)
                for (const auto& [table, rows] : decoded->page->tables) {
                    db.applyPulledJson(table, rows);
                    stored += rows.size();
                }
            QHash<QString, QString> state;
            for (auto it = pages.back()->cursors.cbegin(); it != pages.back()->cursors.cend(); ++it)
                state.insert(QStringLiteral("cursor:") + it.key(), it.value());
            db.setSyncState(state);
            tx.commit();
            if (stored > 0)
                db._bump(); // the open lists follow once the rows are in
            return QVariant(stored);
        },
        [this, pages](const QVariant& stored) {
            m_storing = false;
            m_pulledRows += stored.toLongLong();
            m_cursors = pages.back()->cursors;
            if (m_pullFailure && m_waiting.isEmpty())
                return failWith(m_pullFailure->first, m_pullFailure->second);
            if (m_askLater)
                pullNext();
            if (!m_waiting.isEmpty())
                return storeWaiting();
            if (pages.back()->page->more)
                return; // the next page is on its way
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
    ++m_pass; // what is still under way for this pass is dropped when it answers
    enterPhase(Phase::None);
    m_lastPush = std::exchange(m_push, {});
    m_lastPull = std::exchange(m_pull, {});
    m_store.clear();
    // A service found restored gets what this till sends again right away, in a new pass.
    const bool again = std::exchange(m_again, false);
    auto done = [this, again] {
        m_busy = false;
        emit changed();
        if (again)
            QTimer::singleShot(0, this, &SyncService::syncNow);
    };
    AppDb* db = m_session.db();
    if (!db)
        return done();
    // The pass ends when the count of what is still unsent is in, so `busy` and `pending`
    // change together.
    countPending(db, done);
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

namespace {

// "3 hours" or "5 minutes", the figure isolated; whole hours from two hours on.
QString offsetText(qint64 ms, bool* hours)
{
    const qint64 minutes = (std::llabs(ms) + 30000) / 60000;
    *hours = minutes >= 120;
    return isolate(QString::number(*hours ? (minutes + 30) / 60 : minutes));
}

} // namespace

QStringList SyncService::shopClockWarnings() const
{
    QStringList out;
    for (const auto& [name, offset] : m_otherClocks) {
        if (std::llabs(offset) <= kClockToleranceMs)
            continue;
        bool hours = false;
        const QString figure = offsetText(offset, &hours);
        out << isolate(name) + QStringLiteral("'s clock is ") + figure
                   + (hours ? QStringLiteral(" hours ") : QStringLiteral(" minutes "))
                   + (offset > 0 ? QStringLiteral("ahead") : QStringLiteral("behind"))
                   + QStringLiteral(". Set the right date and time on it.");
    }
    return out;
}

QStringList SyncService::clockWarnings() const
{
    QStringList out;
    if (const QString own = clockWarning(); !own.isEmpty())
        out << own;
    out << shopClockWarnings();
    return out;
}

QString SyncService::clockWarning() const
{
    if (!m_clockOffsetMs || std::llabs(*m_clockOffsetMs) <= kClockToleranceMs)
        return {};
    bool hours = false;
    const QString figure = offsetText(*m_clockOffsetMs, &hours);
    return QStringLiteral("This till's clock is ") + figure
           + (hours ? QStringLiteral(" hours ") : QStringLiteral(" minutes "))
           + (*m_clockOffsetMs > 0 ? QStringLiteral("ahead") : QStringLiteral("behind"))
           + QStringLiteral(". Set the right date and time, or sales are dated wrongly.");
}

} // namespace tovik
