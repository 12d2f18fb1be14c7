// Trigger forms of older builds that did work on writes that change nothing they keep.
#include "core/db/db_util.h"
#include "core/db/schema.h"

#include <QSqlError>
#include <QSqlQuery>

namespace tovik::schema {

void dropIdleTriggers(QSqlDatabase& db)
{
    // The stock totals' copy of a product's prices ran on every update of a product, a pulled
    // row that changed nothing included; its current form runs only when a kept column changes.
    // The older form is dropped here and made anew with the others (totals::ensure).
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = "
                               "'trg_stock_products_upd'")))
        throw DbError(QStringLiteral("Schema step failed: %1").arg(q.lastError().text()));
    const bool older = q.next() && !q.value(0).toString().contains(QLatin1String(" WHEN "));
    q.finish();
    if (older)
        execOrThrow(db, QStringLiteral("DROP TRIGGER trg_stock_products_upd"));
}

} // namespace tovik::schema
