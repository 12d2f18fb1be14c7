/*
 * Runs a store query for a widget and shows what comes back. Store changes go through
 * scheduleRun() to run(), which numbers the run and hands the query a DbViewRun; that handle later
 * leads to accept() or reject(), and both drop any number but the newest. While hidden, the view
 * does not listen to the store, and showEvent() decides whether a rerun is due. The code relies on
 * m_generation being raised for each new run and for each run abandoned on hiding.
 */
#include "screens/ui/db_view.h"

#include "core/db/app_db.h"
#include "core/db/store_worker.h"
#include "core/session/session.h"
#include "screens/ui/spinner.h"
#include "screens/ui/text.h"

#include <QTimer>
#include <QVBoxLayout>

namespace tovik {

void DbViewRun::deliver(const QVariant& value) const
{
    if (m_view)
        m_view->accept(m_generation, value);
}

void DbViewRun::fail(const QString& message) const
{
    if (m_view)
        m_view->reject(m_generation, message);
}

namespace {

DbView::AsyncQuery atOnce(DbView::Query query)
{
    // Answers inside run() itself: accept() is reached before the query call returns, and an
    // exception ends up in run()'s handlers.
    return [query = std::move(query)](AppDb& db, const DbViewRun& run) { run.deliver(query(db)); };
}

} // namespace

DbView::AsyncQuery DbView::onWorker(Query query)
{
    return [query = std::move(query)](AppDb& db, const DbViewRun& run) {
        db.worker().post(query, [run](const QVariant& value, const QString& error) {
            if (error.isEmpty())
                run.deliver(value);
            else
                run.fail(error);
        });
    };
}

DbView::DbView(Session& session, Query query, Builder builder, QWidget* parent)
    : DbView(session, atOnce(std::move(query)), std::move(builder), parent)
{
}

DbView::DbView(Session& session, AsyncQuery query, Builder builder, QWidget* parent)
    : QWidget(parent), m_session(session), m_query(std::move(query)), m_builder(std::move(builder))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_spinner = new Spinner(this);
    layout->addWidget(m_spinner, 0, Qt::AlignCenter);
    // A sign-in or sign-out swaps the store under the view.
    connect(&m_session, &Session::changed, this, [this] {
        // A hidden view ignores the swap, since showEvent() binds to the current store anyway.
        if (m_session.db() != m_db.data() && isVisible())
            scheduleRun();
    });
}

void DbView::setQuery(Query query) { setAsyncQuery(atOnce(std::move(query))); }

void DbView::setAsyncQuery(AsyncQuery query)
{
    m_query = std::move(query);
    refresh();
}

void DbView::refresh() { run(); }

void DbView::bindStore()
{
    AppDb* db = m_session.db();
    // Keeps the existing connection when nothing moved; connecting twice would call scheduleRun()
    // twice for each change.
    if (db == m_db.data() && m_listening)
        return;
    disconnect(m_listening);
    m_db = db;
    if (db)
        m_listening = connect(db, &AppDb::changed, this, &DbView::scheduleRun);
}

void DbView::scheduleRun()
{
    // Several writes in one go rerun the query once.
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the run, so a change signalled during the query can schedule another one.
        m_scheduled = false;
        run();
    });
}

void DbView::run()
{
    if (!isVisible()) {
        m_missed = true;
        return;
    }
    bindStore();
    if (!m_db || !m_query)
        return;
    // If run 4 starts while run 3 is still out, the answer carrying 3 no longer matches and is
    // dropped.
    const int generation = ++m_generation;
    m_everRun = true;
    m_missed = false;
    m_pending = true;
    // Counted before the query starts, so a write that lands while it runs still shows as a
    // difference in showEvent().
    m_changesAtRun = m_db->changes();
    try {
        m_query(*m_db, DbViewRun(this, generation));
    } catch (const DbError& e) {
        reject(generation, e.message());
    } catch (const std::exception& e) {
        reject(generation, QString::fromUtf8(e.what()));
    }
}

void DbView::accept(int generation, const QVariant& value)
{
    if (generation != m_generation || !isVisible())
        return;
    m_pending = false;
    m_value = value;
    m_hasValue = true;
    // Without a builder the view only hides the spinner and leaves the value to listeners of
    // updated().
    if (m_builder)
        showContent(m_builder(value));
    else
        m_spinner->hide();
    emit updated(value);
}

void DbView::reject(int generation, const QString& message)
{
    if (generation != m_generation || !isVisible())
        return;
    m_pending = false;
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    auto* title = new Text(QStringLiteral("Could not load this list."), box);
    auto* detail = new QLabel(message, box);
    detail->setProperty("role", QStringLiteral("muted"));
    detail->setWordWrap(true);
    for (QLabel* l : {static_cast<QLabel*>(title), detail}) {
        l->setAlignment(Qt::AlignCenter);
        col->addWidget(l);
    }
    showContent(box);
    emit failed(message);
}

void DbView::showContent(QWidget* widget)
{
    m_spinner->hide();
    if (m_content) {
        m_content->hide();
        // Deletion is deferred because the refresh may have been set off by a signal from a widget
        // inside the old content.
        m_content->deleteLater();
    }
    m_content = widget;
    if (widget)
        layout()->addWidget(widget);
}

void DbView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    bindStore();
    const bool storeMoved = m_db && m_db->changes() != m_changesAtRun;
    if (!m_everRun || m_missed || storeMoved)
        scheduleRun();
}

void DbView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Off screen: stop listening; a run still under way is dropped and redone on return.
    disconnect(m_listening);
    m_listening = {};
    if (m_pending) {
        m_pending = false;
        m_missed = true;
        // Makes the abandoned run's number stale, so its late answer is dropped even if the view
        // is visible again by then.
        ++m_generation;
    }
}

} // namespace tovik
