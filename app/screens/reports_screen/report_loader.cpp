#include "screens/reports_screen/report_loader.h"

#include "core/db/app_db.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent>

#include <memory>

namespace tovik {
namespace {

struct Outcome {
    QVariant value;
    QString error;
    bool ok = false;
};

// One thread, kept for the life of the process, so its connection is opened once.
QThreadPool& reportThread()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

// The report thread's connection and the file it is open on.
thread_local std::unique_ptr<AppDb> t_reader;
thread_local QString t_readerPath;

Outcome runOnReader(const QString& path, qint64 now, const std::function<QVariant(AppDb&)>& query)
{
    Outcome out;
    try {
        if (!t_reader || t_readerPath != path) {
            t_reader.reset();
            t_readerPath.clear();
            t_reader = AppDb::openReader(path);
            t_readerPath = path;
        }
        t_reader->setNowFunction([now] { return now; });
        out.value = query(*t_reader);
        out.ok = true;
    } catch (const DbError& e) {
        out.error = e.message();
    } catch (const std::exception& e) {
        out.error = QString::fromUtf8(e.what());
    }
    return out;
}

// Closes the report thread's connection when the till's store closes (sign-out), so no
// handle on an account file outlives the session.
void closeReaderWith(AppDb& db)
{
    static QPointer<AppDb> watched;
    if (watched == &db)
        return;
    watched = &db;
    QObject::connect(&db, &QObject::destroyed, &reportThread(), [path = db.filePath()] {
        (void)QtConcurrent::run(&reportThread(), [path] {
            if (t_readerPath == path) {
                t_reader.reset();
                t_readerPath.clear();
            }
        });
    });
}

} // namespace

DbView::AsyncQuery offLoop(std::function<QVariant(AppDb&)> query)
{
    return [query = std::move(query)](AppDb& db, const DbViewRun& run) {
        closeReaderWith(db);
        QtConcurrent::run(&reportThread(), runOnReader, db.filePath(), db._now(), query)
            .then(QCoreApplication::instance(), [run](const Outcome& out) {
                if (out.ok)
                    run.deliver(out.value);
                else
                    run.fail(out.error);
            });
    };
}

void waitForReportThread() { reportThread().waitForDone(); }

} // namespace tovik
