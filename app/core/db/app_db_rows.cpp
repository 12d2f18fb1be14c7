// Row-writing helpers shared by the store's operations.
#include "core/db/app_db.h"

#include <QHash>
#include <QLocale>
#include <QStringList>

namespace tovik {
namespace {

// The columns each table may be written with; keys outside these lists (computed fields
// such as `qty` or `balance` on rows read back from queries) are not stored.
const QStringList& columnsOf(const QString& table)
{
    static const QHash<QString, QStringList> columns = {
        {QStringLiteral("products"),
         {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("description"),
          QStringLiteral("barcode"), QStringLiteral("category"), QStringLiteral("unit"),
          QStringLiteral("purchase_price"), QStringLiteral("sale_price"), QStringLiteral("min_stock"),
          QStringLiteral("active"), QStringLiteral("deleted"), QStringLiteral("updated_at"),
          QStringLiteral("synced"), QStringLiteral("taxable"), QStringLiteral("tax_rate")}},
        {QStringLiteral("customers"),
         {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("phone"), QStringLiteral("address"),
          QStringLiteral("deleted"), QStringLiteral("updated_at"), QStringLiteral("synced")}},
        {QStringLiteral("suppliers"),
         {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("phone"), QStringLiteral("address"),
          QStringLiteral("deleted"), QStringLiteral("updated_at"), QStringLiteral("synced")}},
        {QStringLiteral("staff"),
         {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("pin_hash"), QStringLiteral("role"),
          QStringLiteral("perms"), QStringLiteral("active"), QStringLiteral("deleted"),
          QStringLiteral("updated_at"), QStringLiteral("synced")}},
        {QStringLiteral("sales"),
         {QStringLiteral("id"), QStringLiteral("invoice_no"), QStringLiteral("customer_id"),
          QStringLiteral("subtotal"), QStringLiteral("discount"), QStringLiteral("total"),
          QStringLiteral("paid"), QStringLiteral("payment_method"), QStringLiteral("device_id"),
          QStringLiteral("updated_at"), QStringLiteral("synced"), QStringLiteral("tax"),
          QStringLiteral("tax_incl"), QStringLiteral("cashier")}},
        {QStringLiteral("sale_items"),
         {QStringLiteral("id"), QStringLiteral("sale_id"), QStringLiteral("product_id"), QStringLiteral("name"),
          QStringLiteral("qty"), QStringLiteral("price"), QStringLiteral("cost"), QStringLiteral("updated_at"),
          QStringLiteral("synced"), QStringLiteral("tax_rate")}},
        {QStringLiteral("cash_entries"),
         {QStringLiteral("id"), QStringLiteral("type"), QStringLiteral("category"), QStringLiteral("amount"),
          QStringLiteral("note"), QStringLiteral("customer_id"), QStringLiteral("ref_id"),
          QStringLiteral("updated_at"), QStringLiteral("synced"), QStringLiteral("supplier_id")}},
        {QStringLiteral("stock_moves"),
         {QStringLiteral("id"), QStringLiteral("product_id"), QStringLiteral("qty"), QStringLiteral("reason"),
          QStringLiteral("ref_id"), QStringLiteral("updated_at"), QStringLiteral("synced")}},
        {QStringLiteral("sale_voids"),
         {QStringLiteral("id"), QStringLiteral("sale_id"), QStringLiteral("note"), QStringLiteral("updated_at"),
          QStringLiteral("synced")}},
        {QStringLiteral("purchases"),
         {QStringLiteral("id"), QStringLiteral("supplier_id"), QStringLiteral("product_id"), QStringLiteral("qty"),
          QStringLiteral("cost"), QStringLiteral("total"), QStringLiteral("paid"), QStringLiteral("note"),
          QStringLiteral("updated_at"), QStringLiteral("synced")}},
        {QStringLiteral("sale_returns"),
         {QStringLiteral("id"), QStringLiteral("sale_id"), QStringLiteral("sale_item_id"),
          QStringLiteral("product_id"), QStringLiteral("name"), QStringLiteral("qty"), QStringLiteral("amount"),
          QStringLiteral("tax"), QStringLiteral("disc"), QStringLiteral("price_total"),
          QStringLiteral("cost_total"), QStringLiteral("credit_adj"), QStringLiteral("cash"),
          QStringLiteral("note"), QStringLiteral("updated_at"), QStringLiteral("synced")}},
    };
    static const QStringList none;
    auto it = columns.constFind(table);
    return it == columns.cend() ? none : it.value();
}

} // namespace

qint64 AppDb::_now() const
{
    return m_now ? m_now() : nowMs();
}

void AppDb::setNowFunction(std::function<qint64()> now)
{
    m_now = std::move(now);
}

QString AppDb::decimalText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) &&
        !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}

Row AppDb::_move(const QString& productId, double qty, const QString& reason, const QVariant& refId)
{
    return Row{{QStringLiteral("id"), newId()},
               {QStringLiteral("product_id"), productId},
               {QStringLiteral("qty"), qty},
               {QStringLiteral("reason"), reason},
               {QStringLiteral("ref_id"), refId.isValid() ? refId : QVariant(QMetaType(QMetaType::QString))},
               {QStringLiteral("updated_at"), _now()},
               {QStringLiteral("synced"), 0}};
}

void AppDb::_insert(const char* table, const Row& row, const char* conflict)
{
    const QString name = QString::fromLatin1(table);
    const QStringList& allowed = columnsOf(name);
    if (allowed.isEmpty())
        throw DbError(QStringLiteral("Unknown table %1").arg(name));
    QStringList columns;
    QStringList marks;
    QVariantList args;
    for (const QString& column : allowed) {
        auto it = row.constFind(column);
        if (it == row.cend())
            continue;
        columns << column;
        marks << QStringLiteral("?");
        // An empty text is stored as '' (Qt binds a null QString as NULL); a column meant to
        // be NULL is given a null variant instead.
        const QVariant& v = it.value();
        if (!v.isNull() && v.typeId() == QMetaType::QString && v.toString().isNull())
            args << QVariant(QStringLiteral(""));
        else
            args << v;
    }
    // Table, conflict clause and columns come from the fixed lists above, never from input.
    exec(QStringLiteral("INSERT %1 INTO %2 (%3) VALUES (%4)")
             .arg(QString::fromLatin1(conflict), name, columns.join(QLatin1Char(',')),
                  marks.join(QLatin1Char(','))),
         args);
}

QString AppDb::_saveParty(const char* table, const Row& row)
{
    QString id = row.value(QStringLiteral("id")).toString();
    if (id.isEmpty())
        id = newId();
    Row copy = row;
    copy.insert(QStringLiteral("id"), id);
    copy.insert(QStringLiteral("updated_at"), _now());
    copy.insert(QStringLiteral("synced"), 0);
    _insert(table, copy, "OR REPLACE");
    _bump();
    return id;
}

void AppDb::_softDelete(const char* table, const QString& id, bool alsoInactive)
{
    exec(QStringLiteral("UPDATE %1 SET deleted = 1, %2updated_at = ?, synced = 0 WHERE id = ?")
             .arg(QString::fromLatin1(table), alsoInactive ? QStringLiteral("active = 0, ") : QString()),
         {_now(), id});
    _bump();
}

} // namespace tovik
