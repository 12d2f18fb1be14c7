/*
 * Runs store jobs on one thread of its own, fed by a queue. post() adds a job under the mutex and
 * wakes loop(), which takes the front one, runs it outside the lock so posting does not wait for a
 * job to end, and passes the result to answer(). That queues the callback on the application's
 * event loop. A job that is refused, fails or is dropped at closing takes the same path with an
 * error text.
 */
#include "core/db/store_worker.h"

#include "core/db/app_db.h"

#include <QCoreApplication>

namespace tovik {

StoreWorker::StoreWorker(AppDb& owner, QString path, QString deviceId)
    : m_owner(&owner), m_path(std::move(path)), m_deviceId(std::move(deviceId))
{
    // Started in the body, once the members loop() reads are all built.
    m_thread = std::thread([this] { loop(); });
}

StoreWorker::~StoreWorker()
{
    std::deque<Task> left;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Taken under the lock, so a job is either started by loop() or answered below, never
        // both.
        left.swap(m_tasks);
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    for (Task& task : left)
        answer(std::move(task), QVariant(), QStringLiteral("The shop's data was closed"));
}

void StoreWorker::post(Job job, QObject* receiver, Done done)
{
    Task task{std::move(job), receiver, receiver != nullptr, std::move(done)};
    {
        std::lock_guard lock(m_mutex);
        if (!m_stopping) {
            m_tasks.push_back(std::move(task));
            m_wake.notify_one();
            return;
        }
    }
    answer(std::move(task), QVariant(), QStringLiteral("The shop's data was closed"));
}

void StoreWorker::answer(Task task, const QVariant& value, const QString& error)
{
    // The application object outlives every store and receiver; the receiver is checked on
    // its own thread when the answer is delivered.
    QObject* target = QCoreApplication::instance();
    if (!target || !task.done)
        return;
    QMetaObject::invokeMethod(
        target,
        [receiver = task.receiver, guarded = task.guarded, done = std::move(task.done), value, error] {
            // An empty pointer alone cannot tell "no receiver given" from "receiver gone"; the
            // flag does.
            if (!guarded || receiver)
                done(value, error);
        },
        Qt::QueuedConnection);
}

void StoreWorker::loop()
{
    std::unique_ptr<AppDb> db;
    QString openError;
    try {
        db = AppDb::attach(m_path, m_deviceId, m_owner);
    } catch (const DbError& e) {
        openError = e.message();
    }
    for (;;) {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_stopping)
                break;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        if (!db) {
            // A store that failed to open still answers each job, with the reason.
            answer(std::move(task), QVariant(), openError);
            continue;
        }
        QVariant value;
        QString error;
        try {
            value = task.job(*db);
        } catch (const DbError& e) {
            error = e.message();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        answer(std::move(task), value, error);
    }
    db.reset();
}

} // namespace tovik
