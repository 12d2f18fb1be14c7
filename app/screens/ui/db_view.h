#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>

namespace tovik {

class AppDb;
class DbView;
class Session;

// One run of a DbView's query; hand it the value (or the failure) when it is ready. Results
// of runs that a newer run has overtaken, or that arrive after the view left the screen,
// are dropped.
class DbViewRun {
public:
    DbViewRun(DbView* view, int generation) : m_view(view), m_generation(generation) {}
    void deliver(const QVariant& value) const;
    void fail(const QString& message) const;
    int generation() const { return m_generation; }

private:
    QPointer<DbView> m_view;
    int m_generation;
};

// Shows the result of a store query and reruns it whenever the store changes, when its
// owner asks (refresh) and when it comes back on screen after missing a change. Shows a
// spinner until the first result, then keeps the last result while a new run is under way.
class DbView : public QWidget {
    Q_OBJECT

public:
    using Query = std::function<QVariant(AppDb&)>;
    using AsyncQuery = std::function<void(AppDb&, const DbViewRun&)>;
    using Builder = std::function<QWidget*(const QVariant&)>;

    // A query that runs on the store's worker (its own connection, beside the screen), for
    // anything that grows with the shop's history: reports, the dashboard, long lists. The
    // query gets the worker's store and must only use that; its answer comes back here.
    static AsyncQuery onWorker(Query query);

    DbView(Session& session, Query query, Builder builder = {}, QWidget* parent = nullptr);
    DbView(Session& session, AsyncQuery query, Builder builder = {}, QWidget* parent = nullptr);

    // A new query (for example a new search text) replaces the old one and runs.
    void setQuery(Query query);
    void setAsyncQuery(AsyncQuery query);
    void refresh();

    bool hasValue() const { return m_hasValue; }
    // The newest run has not answered yet.
    bool isLoading() const { return m_pending; }
    QVariant value() const { return m_value; }
    int generation() const { return m_generation; }
    QWidget* content() const { return m_content; }

signals:
    void updated(const QVariant& value);
    void failed(const QString& message);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class DbViewRun;
    void accept(int generation, const QVariant& value);
    void reject(int generation, const QString& message);
    void bindStore();
    void scheduleRun();
    void run();
    void showContent(QWidget* widget);

    Session& m_session;
    AsyncQuery m_query;
    Builder m_builder;
    QPointer<AppDb> m_db;
    QMetaObject::Connection m_listening;
    QWidget* m_spinner = nullptr;
    QWidget* m_content = nullptr;
    QVariant m_value;
    bool m_hasValue = false;
    bool m_everRun = false;
    bool m_missed = false; // a run was wanted while off screen
    bool m_scheduled = false;
    bool m_pending = false; // the newest run has not answered yet
    int m_generation = 0;
    int m_changesAtRun = -1;
};

} // namespace tovik
