// Row-writing helpers shared by the store's operations.
#include "core/db/app_db.h"

#include <QHash>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace tovik {
namespace {

// The columns each table may be written with; keys outside these lists (computed fields
// such as `qty` or `balance` on rows read back from queries) are not stored.
const QStringList& columnsOf(const QString& table)
{
    static const QHash<QString, QStringList> columns = {
        {QStringLiteral("products"),
         {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("description"), QStringLiteral("barcode"),
          QStringLiteral("category"), QStringLiteral("unit"), QStringLiteral("purchase_price"),
          QStringLiteral("sale_price"), QStringLiteral("min_stock"), QStringLiteral("active"),
          QStringLiteral("deleted"), QStringLiteral("updated_at"), QStringLiteral("synced"), QStringLiteral("taxable"),
          QStringLiteral("tax_rate")}},
        {QStringLiteral("customers"),
         {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("phone"), QStringLiteral("address"),
          QStringLiteral("deleted"), QStringLiteral("updated_at"), QStringLiteral("synced")}},
        {QStringLiteral("suppliers"),
         {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("phone"), QStringLiteral("address"),
          QStringLiteral("deleted"), QStringLiteral("updated_at"), QStringLiteral("synced")}},
        {QStringLiteral("staff"),
         {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("pin_hash"), QStringLiteral("role"),
          QStringLiteral("perms"), QStringLiteral("active"), QStringLiteral("deleted"), QStringLiteral("updated_at"),
          QStringLiteral("synced")}},
        {QStringLiteral("sales"),
         {QStringLiteral("id"), QStringLiteral("invoice_no"), QStringLiteral("customer_id"), QStringLiteral("subtotal"),
          QStringLiteral("discount"), QStringLiteral("total"), QStringLiteral("paid"), QStringLiteral("payment_method"),
          QStringLiteral("device_id"), QStringLiteral("updated_at"), QStringLiteral("synced"), QStringLiteral("tax"),
          QStringLiteral("tax_incl"), QStringLiteral("cashier")}},
        {QStringLiteral("sale_items"),
         {QStringLiteral("id"), QStringLiteral("sale_id"), QStringLiteral("product_id"), QStringLiteral("name"),
          QStringLiteral("qty"), QStringLiteral("price"), QStringLiteral("cost"), QStringLiteral("updated_at"),
          QStringLiteral("synced"), QStringLiteral("tax_rate")}},
        {QStringLiteral("cash_entries"),
         {QStringLiteral("id"), QStringLiteral("type"), QStringLiteral("category"), QStringLiteral("amount"),
          QStringLiteral("note"), QStringLiteral("customer_id"), QStringLiteral("ref_id"), QStringLiteral("updated_at"),
          QStringLiteral("synced"), QStringLiteral("supplier_id")}},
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
         {QStringLiteral("id"), QStringLiteral("sale_id"), QStringLiteral("sale_item_id"), QStringLiteral("product_id"),
          QStringLiteral("name"), QStringLiteral("qty"), QStringLiteral("amount"), QStringLiteral("tax"),
          QStringLiteral("disc"), QStringLiteral("price_total"), QStringLiteral("cost_total"),
          QStringLiteral("credit_adj"), QStringLiteral("cash"), QStringLiteral("note"), QStringLiteral("updated_at"),
          QStringLiteral("synced")}},
    };
    static const QStringList none;
    auto it = columns.constFind(table);
    return it == columns.cend() ? none : it.value();
}

} // namespace

qint64 AppDb::_now() const { return m_primary ? m_primary->_now() : m_now ? m_now() : nowMs(); }

void AppDb::setNowFunction(std::function<qint64()> now) { m_now = std::move(now); }

QString AppDb::decimalText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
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
    QVariantList args;
    for (const QString& column : allowed) {
        auto it = row.constFind(column);
        if (it == row.cend())
            continue;
        columns << column;
        // An empty text is stored as '' (Qt binds a null QString as NULL); a column meant to
        // be NULL is given a null variant instead.
        const QVariant& v = it.value();
        if (!v.isNull() && v.typeId() == QMetaType::QString && v.toString().isNull())
            args << QVariant(QStringLiteral(""));
        else
            args << v;
    }
    // Table, conflict clause and columns come from the fixed lists above, never from input.
    const QString sql =
        QStringLiteral("INSERT %1 INTO %2 (%3) VALUES (%4)")
            .arg(QString::fromLatin1(conflict), name, columns.join(QLatin1Char(',')), placeholders(columns.size()));
    if (!isOpen())
        throw DbError(QStringLiteral("The store is closed"));
    auto it = m_inserts.find(sql);
    if (it == m_inserts.end()) {
        QSqlQuery q(m_db);
        if (!q.prepare(sql))
            throw DbError(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
        it = m_inserts.insert(sql, q);
    }
    QSqlQuery& q = it.value();
    for (int i = 0; i < args.size(); ++i)
        q.bindValue(i, args[i]);
    const bool ok = q.exec();
    const QString error = ok ? QString() : q.lastError().text();
    q.finish();
    if (!ok)
        throw DbError(QStringLiteral("%1: %2").arg(sql, error));
}

Row AppDb::_cashRow(bool isIn, const QString& category, double amount, const QString& note, qint64 time)
{
    return Row{{QStringLiteral("id"), newId()},
               {QStringLiteral("type"), isIn ? QStringLiteral("in") : QStringLiteral("out")},
               {QStringLiteral("category"), category},
               {QStringLiteral("amount"), amount},
               {QStringLiteral("note"), note},
               {QStringLiteral("updated_at"), time},
               {QStringLiteral("synced"), 0}};
}

Row AppDb::_stamped(const Row& row)
{
    Row copy = row;
    if (copy.value(QStringLiteral("id")).toString().isEmpty())
        copy.insert(QStringLiteral("id"), newId());
    copy.insert(QStringLiteral("updated_at"), _now());
    copy.insert(QStringLiteral("synced"), 0);
    return copy;
}

QString AppDb::_saveParty(const char* table, const Row& row)
{
    const Row copy = _stamped(row);
    _insert(table, copy, "OR REPLACE");
    _bump();
    return copy.value(QStringLiteral("id")).toString();
}

void AppDb::_softDelete(const char* table, const QString& id, bool alsoInactive)
{
    exec(QStringLiteral("UPDATE %1 SET deleted = 1, %2updated_at = ?, synced = 0 WHERE id = ?")
             .arg(QString::fromLatin1(table), alsoInactive ? QStringLiteral("active = 0, ") : QString()),
         {_now(), id});
    _bump();
}

} // namespace tovik
