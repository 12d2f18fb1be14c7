#include "screens/sales_screen/background_query.h"

#include "core/db/app_db.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace tovik {

DbView::AsyncQuery inBackground(DbView::Query query)
{
    return [query = std::move(query)](AppDb& db, const DbViewRun& run) {
        const QString path = db.filePath();
        const QString device = db.deviceId();
        QThreadPool::globalInstance()->start([query, run, path, device] {
            QVariant value;
            QString error;
            bool ok = false;
            try {
                // A connection belongs to the thread that opened it: one per run, closed here.
                const std::unique_ptr<AppDb> reader = AppDb::openReader(path, device);
                value = query(*reader);
                ok = true;
            } catch (const DbError& e) {
                error = e.message();
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            }
            // The run checks on the window's thread whether its view still wants the answer.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [run, value, error, ok] {
                    if (ok)
                        run.deliver(value);
                    else
                        run.fail(error);
                },
                Qt::QueuedConnection);
        });
    };
}

} // namespace tovik
