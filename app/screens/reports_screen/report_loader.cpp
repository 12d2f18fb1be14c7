#include "screens/reports_screen/report_loader.h"

#include "core/db/app_db.h"
#include "core/db/store_worker.h"

#include <QCoreApplication>

namespace tovik {

void waitForStoreWork(AppDb& db)
{
    // Jobs run and are answered in the order they were posted.
    bool done = false;
    db.worker().post([](AppDb&) { return QVariant(); }, [&done](const QVariant&, const QString&) { done = true; });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace tovik
