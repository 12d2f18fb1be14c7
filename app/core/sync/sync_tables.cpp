/*
 * Builds the fixed table list once, on the first syncTables() call, and serves lookups by name
 * from it. The settings table is the exception among the literal column lists: its columns are
 * whatever shopSettingKeys() gives at that first call.
 */
#include "core/sync/sync_tables.h"

#include "core/db/shop_settings.h"

namespace tovik {
namespace {

// Repeated or trailing spaces yield no empty column names, so the literals below can be split
// across source lines as long as a space stays at the join. "name pin_hash" gives two columns.
QStringList words(const char* text) { return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

} // namespace

const QList<SyncTable>& syncTables()
{
    // The third value is `mergeable`: false marks the tables where a pulled row replaces the local
    // one even if that is newer.
    static const QList<SyncTable> tables = {
        {QStringLiteral("products"),
         words("name description barcode category unit purchase_price sale_price min_stock active deleted taxable "
               "tax_rate"),
         true},
        {QStringLiteral("customers"), words("name phone address deleted"), true},
        {QStringLiteral("sales"),
         words("invoice_no customer_id subtotal discount total paid payment_method device_id tax tax_incl cashier"),
         false},
        {QStringLiteral("sale_items"), words("sale_id product_id name qty price cost tax_rate"), false},
        {QStringLiteral("sale_returns"),
         words("sale_id sale_item_id product_id name qty amount tax disc price_total cost_total credit_adj cash note"),
         false},
        {QStringLiteral("cash_entries"), words("type category amount note customer_id ref_id supplier_id"), false},
        {QStringLiteral("stock_moves"), words("product_id qty reason ref_id"), false},
        {QStringLiteral("sale_voids"), words("sale_id note"), false},
        {QStringLiteral("suppliers"), words("name phone address deleted"), true},
        {QStringLiteral("purchases"), words("supplier_id product_id qty cost total paid note"), false},
        {QStringLiteral("staff"), words("name pin_hash role perms active deleted"), true},
        {QStringLiteral("settings"), shopSettingKeys(), true},
    };
    return tables;
}

// Compares exactly, case included. The pointer refers into the static list, so it stays valid
// until the process ends; an unknown name gives nullptr.
const SyncTable* findSyncTable(const QString& name)
{
    for (const SyncTable& t : syncTables())
        if (t.name == name)
            return &t;
    return nullptr;
}

} // namespace tovik
