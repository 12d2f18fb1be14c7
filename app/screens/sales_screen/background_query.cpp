#include "screens/sales_screen/background_query.h"

#include "core/db/app_db.h"
#include "core/db/store_worker.h"

namespace tovik {

DbView::AsyncQuery inBackground(DbView::Query query)
{
    return [query = std::move(query)](AppDb& db, const DbViewRun& run) {
        // The run checks on the window's thread whether its view still wants the answer.
        db.worker().post(query, [run](const QVariant& value, const QString& error) {
            if (error.isEmpty())
                run.deliver(value);
            else
                run.fail(error);
        });
    };
}

} // namespace tovik
