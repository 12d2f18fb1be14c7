// Row-writing helpers shared by the store's operations.
#include "core/db/app_db.h"

#include "core/sync/row_merge.h"
#include "core/sync/sync_tables.h"

#include <QJsonDocument>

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
    // Built once, on the first call, and handed out by reference, so it must never change
    // afterwards. A new schema column has to be added here as well, otherwise _insert drops its
    // value without an error.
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
    // Both results refer to statics, so the returned reference stays valid. An unknown table
    // yields the empty list, which _insert turns into an exception.
    auto it = columns.constFind(table);
    return it == columns.cend() ? none : it.value();
}

} // namespace

// A store that has m_primary takes its time from there, so both run on one clock and its own m_now
// is ignored. Otherwise the injected function wins, and nowMs() is the fallback.
qint64 AppDb::_now() const { return m_primary ? m_primary->_now() : m_now ? m_now() : nowMs(); }

void AppDb::setNowFunction(std::function<qint64()> now) { m_now = std::move(now); }

// Gives the shortest text that reads back as the same double, and keeps a decimal part on whole
// numbers: 2 becomes "2.0" and 2.5 stays "2.5". Exponent forms are left alone, and the test for
// 'n' keeps "nan" and "inf" from gaining a ".0".
QString AppDb::decimalText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}

// Builds a stock movement without storing it; the caller passes it to _insert. The quantity is
// signed: completeSale passes a negative one, returns and voids a positive one. The id is random,
// so a caller that needs a repeatable id, as voidSale does, must overwrite it.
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

// Stores the keys of the row that columnsOf lists for the table. Listed columns absent from the
// row are left out of the statement, so the schema's default applies to them. The conflict text
// goes in right after INSERT; with "OR IGNORE" a row whose id already exists is skipped instead of
// raising an error.
void AppDb::_insert(const char* table, const Row& row, const char* conflict)
{
    const QString name = QString::fromLatin1(table);
    const QStringList& allowed = columnsOf(name);
    if (allowed.isEmpty())
        throw DbError(QStringLiteral("Unknown table %1").arg(name));
    QStringList columns;
    QVariantList args;
    // Walking the fixed list rather than the row gives the columns a stable order, so rows with
    // the same keys produce the same SQL text and share one prepared statement.
    for (const QString& column : allowed) {
        auto it = row.constFind(column);
        if (it == row.cend())
            continue;
        columns << column;
        // An empty text is stored as '' (Qt binds a null QString as NULL); a column meant to
        // be NULL is given a null variant instead.
        const QVariant& v = it.value();
        // In Qt 6 a variant holding a null QString reports isNull() as false, while one made from
        // just the type reports true. That difference separates an empty text from a deliberate
        // NULL here.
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
    // Prepared statements are kept under their full SQL text, so each combination of table, column
    // set and conflict clause is prepared once and then only rebound.
    auto it = m_inserts.find(sql);
    if (it == m_inserts.end()) {
        QSqlQuery q(m_db);
        if (!q.prepare(sql))
            throw DbError(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
        it = m_inserts.insert(sql, q);
    }
    // This must be a reference to the cached query. The values are bound by position, in the order
    // in which columns and args were filled together above.
    QSqlQuery& q = it.value();
    for (int i = 0; i < args.size(); ++i)
        q.bindValue(i, args[i]);
    const bool ok = q.exec();
    // The error text is read before finish(), which can reset it. finish() then runs on success
    // and failure alike, so the cached statement is not left active between calls.
    const QString error = ok ? QString() : q.lastError().text();
    q.finish();
    if (!ok)
        throw DbError(QStringLiteral("%1: %2").arg(sql, error));
}

// The direction lives in the type column, and callers pass a positive amount either way. The time
// is a parameter so that the entry carries the same stamp as the sale, return or void it belongs
// to. Links such as ref_id are left for the caller to add.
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

// Returns a copy ready to be stored as a fresh local edit; the caller's row is untouched. An id
// that is missing, null or empty is replaced by a new one, while updated_at and synced are
// overwritten whatever the row held.
Row AppDb::_stamped(const Row& row)
{
    Row copy = row;
    if (copy.value(QStringLiteral("id")).toString().isEmpty())
        copy.insert(QStringLiteral("id"), newId());
    copy.insert(QStringLiteral("updated_at"), _editStamp(0));
    copy.insert(QStringLiteral("synced"), 0);
    return copy;
}

// Returns the id that was written, which is a new one when the row came without any. _bump() runs
// even when _writeMergeable found nothing to change.
QString AppDb::_saveParty(const char* table, const Row& row)
{
    const QString id = _writeMergeable(table, row);
    _bump();
    return id;
}

// Keeps the row and sets deleted to 1 through the normal merge path, so the deletion gets its own
// column stamp. The row passed on is partial; its other columns keep their values and stamps.
void AppDb::_softDelete(const char* table, const QString& id, bool alsoInactive)
{
    Row row{{QStringLiteral("id"), id}, {QStringLiteral("deleted"), 1}};
    if (alsoInactive)
        row.insert(QStringLiteral("active"), 0);
    // Without this check an unknown id would make _writeMergeable insert a new row holding little
    // more than the id and the deleted flag.
    if (selectOne(QStringLiteral("SELECT 1 FROM %1 WHERE id = ?").arg(QString::fromLatin1(table)), {id}))
        _writeMergeable(table, row);
    _bump();
}

// A stored value that is empty or not a number converts to 0, which then has no effect on the
// maximum taken in _editStamp.
qint64 AppDb::pulledHigh()
{
    return scalar(QStringLiteral("SELECT value FROM sync_meta WHERE key = 'pulled_high'")).toLongLong();
}

// With the clock at 1000, a replaced version at 1200 and a pulled high of 1500, the stamp is 1501.
// Passing 0 means that no earlier version is being replaced.
qint64 AppDb::_editStamp(qint64 replacedAt)
{
    // A hybrid clock: the wall clock, but never at or below the version being replaced nor the
    // newest stamp seen from the other tills, so an edit wins over what it was made on even
    // when this till's clock is behind theirs.
    return std::max({_now(), replacedAt + 1, pulledHigh() + 1});
}

namespace {

// A value as it travels, so a value typed in a form and the same value read back from the file
// compare equal.
QJsonValue wireValue(const QVariant& v)
{
    // A null text counts as the empty text, matching how _writeMergeable stores it, so saving an
    // untouched empty field is not seen as an edit. Other nulls stay JSON null.
    if (!v.isValid() || v.isNull())
        return v.typeId() == QMetaType::QString ? QJsonValue(QString()) : QJsonValue(QJsonValue::Null);
    // A true from a form has to equal the integer 1 that the database gives back.
    if (v.typeId() == QMetaType::Bool)
        return QJsonValue(v.toBool() ? 1 : 0);
    return QJsonValue::fromVariant(v);
}

} // namespace

// Inserts or updates one row and keeps a stamp per column, so that edits to different columns can
// be merged. On an update only columns whose value differs are written and stamped. The edited
// list is read just for a new row, where columns outside it get stamp 0. Returns the id, and
// throws when the table is not mergeable.
QString AppDb::_writeMergeable(const char* tableName, const Row& row, const std::optional<QStringList>& edited)
{
    const QString name = QString::fromLatin1(tableName);
    const SyncTable* table = findSyncTable(name);
    if (!table || !table->mergeable)
        throw DbError(QStringLiteral("Not a mergeable table: %1").arg(name));
    QString id = row.value(QStringLiteral("id")).toString();
    if (id.isEmpty())
        id = newId();
    const std::optional<Row> old = row.contains(QStringLiteral("id"))
                                       ? selectOne(QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(name), {id})
                                       : std::nullopt;
    QStringList columns;
    QVariantList args;
    // Unlike in _insert, a null variant of text type is also stored as '' here. Nulls of other
    // types pass through and become NULL.
    auto bindValue = [](const QVariant& v) {
        // An empty text is stored as '' (Qt binds a null QString as NULL).
        if (!v.isNull() && v.typeId() == QMetaType::QString && v.toString().isNull())
            return QVariant(QStringLiteral(""));
        if (v.isNull() && v.typeId() == QMetaType::QString)
            return QVariant(QStringLiteral(""));
        return v;
    };
    QString stampsText;
    qint64 at = 0;
    if (!old) {
        at = _editStamp(0);
        QHash<QString, qint64> stamps;
        for (const QString& c : table->columns) {
            const bool given = row.contains(c);
            if (given) {
                columns << c;
                args << bindValue(row.value(c));
            }
            // Columns the row does not supply are stamped too. With no edited list they all get
            // the new stamp; with a list of just "name", name gets it and the others get 0.
            stamps.insert(c, !edited || edited->contains(c) ? at : 0);
        }
        const QJsonObject member = rowmerge::stampsMember(stamps, nullptr);
        if (!member.isEmpty())
            stampsText = QString::fromUtf8(QJsonDocument(member).toJson(QJsonDocument::Compact));
    } else {
        const qint64 oldAt = old->value(QStringLiteral("updated_at")).toLongLong();
        // The old row is reshaped into the JSON form that rowmerge reads, with its time and, if it
        // has them, its column stamps.
        QJsonObject oldJson{{QStringLiteral("updated_at"), QJsonValue(oldAt)}};
        const QString oldStamps = old->value(QStringLiteral("col_stamps")).toString();
        if (!oldStamps.isEmpty())
            oldJson.insert(rowmerge::kStamps, QJsonDocument::fromJson(oldStamps.toUtf8()).object());
        QHash<QString, qint64> stamps = rowmerge::stampsOf(oldJson, table->columns);
        // Being above oldAt, the new stamp also exceeds the version this edit was made on, even if
        // the clock has gone back.
        at = _editStamp(oldAt);
        for (const QString& c : table->columns) {
            // A key absent from the row means "leave alone", not "clear"; _softDelete relies on
            // this.
            if (!row.contains(c))
                continue;
            if (rowmerge::valueText(wireValue(row.value(c))) == rowmerge::valueText(wireValue(old->value(c))))
                continue;
            // Forms send "deleted" 0 with every save; a form opened before the row was deleted
            // (here or on another till) must not bring it back. Only a deletion edits it.
            if (c == QLatin1String("deleted") && old->value(c).toInt() == 1 && row.value(c).toInt() == 0)
                continue;
            columns << c;
            args << bindValue(row.value(c));
            stamps.insert(c, at);
        }
        if (columns.isEmpty())
            return id; // nothing changed: the row and its stamps stay as they are
        const QJsonObject member = rowmerge::stampsMember(stamps, &at);
        if (!member.isEmpty())
            stampsText = QString::fromUtf8(QJsonDocument(member).toJson(QJsonDocument::Compact));
    }
    // These three names and the three values on the next line must stay in the same order. synced
    // goes back to 0 with each write, and an empty stamps text is stored as NULL.
    columns << QStringLiteral("updated_at") << QStringLiteral("synced") << QStringLiteral("col_stamps");
    args << at << 0 << (stampsText.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(stampsText));
    // Table and column names come from the fixed table list, never from input.
    QString sql;
    if (old) {
        QStringList sets;
        for (const QString& c : columns)
            sets << c + QStringLiteral(" = ?");
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE id = ?").arg(name, sets.join(QLatin1Char(',')));
        // The id fills the last placeholder, the one in WHERE. A write that changes only deleted
        // becomes SET deleted = ?,updated_at = ?,synced = ?,col_stamps = ? WHERE id = ?.
        args << id;
    } else {
        // Name and value are both put in front, so the two lists stay aligned.
        columns.prepend(QStringLiteral("id"));
        args.prepend(id);
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(name, columns.join(QLatin1Char(',')), placeholders(columns.size()));
    }
    exec(sql, args);
    return id;
}

} // namespace tovik
