/*
 * Moves store reads off the user-interface thread. Both entry points queue a job on the global
 * thread pool, where readOnce opens a fresh reader from the file path, then post the outcome to
 * the application object so that it is handled on that object's thread. A failure travels as text
 * beside the value, and an empty text means success.
 */
#include "screens/ui/background_query.h"

#include "core/db/app_db.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace tovik {
namespace {

// Runs `query` on a reader connection of its own; a failure is put in `failure` as its message.
QVariant readOnce(const QString& path, const DbView::Query& query, QString& failure)
{
    try {
        auto reader = AppDb::openReader(path);
        return query(*reader);
    } catch (const DbError& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

DbView::AsyncQuery inBackground(DbView::Query query)
{
    return [query = std::move(query)](AppDb& db, const DbViewRun& run) {
        // Taken on the calling thread, so the job needs only the path and does not touch `db` from
        // the pool.
        const QString path = db.filePath();
        QThreadPool::globalInstance()->start([query, path, run] {
            QString failure;
            const QVariant value = readOnce(path, query, failure);
            // Back on the user-interface thread; a view gone meanwhile drops it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [run, value, failure] {
                    if (failure.isEmpty())
                        run.deliver(value);
                    else
                        run.fail(failure);
                },
                Qt::QueuedConnection);
        });
    };
}

void readInBackground(const QString& path, QObject* receiver, DbView::Query query,
                      std::function<void(const QVariant&)> done, std::function<void(const QString&)> failed)
{
    QPointer<QObject> guard(receiver);
    QThreadPool::globalInstance()->start(
        [query = std::move(query), path, guard, done = std::move(done), failed = std::move(failed)] {
            QString failure;
            const QVariant value = readOnce(path, query, failure);
            // With no failure handler there is nothing to report, and leaving here keeps the empty
            // function from being called below.
            if (!failure.isEmpty() && !failed)
                return;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, done, failed, value, failure] {
                    // Tested when the queued call runs, not in the job, because the receiver can
                    // be destroyed while the call is waiting.
                    if (!guard)
                        return;
                    if (failure.isEmpty())
                        done(value);
                    else
                        failed(failure);
                },
                Qt::QueuedConnection);
        });
}

} // namespace tovik
