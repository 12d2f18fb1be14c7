// Products, stock and categories.
#include "core/db/app_db.h"

#include <algorithm>

namespace tovik {
namespace {

// Stock on hand is the sum of the product's moves, kept as it goes by the store's triggers.
const char* const kStockColumn = "COALESCE((SELECT t.qty FROM totals_stock t WHERE t.product_id = p.id), 0) AS qty";
// The same from the moves, while the sums of an older file are still being built.
const char* const kStockFromMoves =
    "COALESCE((SELECT round(SUM(m.qty), 6) FROM stock_moves m WHERE m.product_id = p.id), 0) AS qty";

// The barcode key: surrounding blanks and leading zeros removed. An expression index on the
// same expression (ix_products_barcode_key, NOCASE) makes the lookup a single index probe.
const char* const kBarcodeMatch =
    "p.deleted = 0 AND TRIM(p.barcode) != '' AND LTRIM(TRIM(p.barcode), '0') = ? COLLATE NOCASE";

// The code as the key is compared: trimmed, leading zeros removed. Matching on the key covers
// both rules (equal ignoring case, or equal after removing leading zeros).
QString barcodeKey(const QString& code)
{
    QString key = code.trimmed();
    qsizetype zeros = 0;
    while (zeros < key.size() && key.at(zeros) == QLatin1Char('0'))
        ++zeros;
    return key.mid(zeros);
}

} // namespace

Rows AppDb::products(const ProductQuery& query)
{
    // The low-stock list starts from the kept stock sums, where the few low products are
    // found without walking the catalogue.
    const bool sums = derivedReady("stock");
    QString sql;
    if (query.lowOnly && sums)
        sql = QStringLiteral("SELECT p.*, t.qty AS qty FROM totals_stock t CROSS JOIN products p ON p.id = "
                             "t.product_id WHERE t.live = 1 AND t.qty <= t.min_stock AND p.deleted = 0 "
                             "AND (p.name LIKE ? OR p.barcode LIKE ? OR p.category LIKE ?)");
    else if (query.lowOnly)
        sql =
            QStringLiteral("SELECT * FROM (SELECT p.*, %1 FROM products p WHERE p.deleted = 0 "
                           "AND (p.name LIKE ? OR p.barcode LIKE ? OR p.category LIKE ?)) p WHERE p.qty <= p.min_stock")
                .arg(QString::fromLatin1(kStockFromMoves));
    else
        sql = QStringLiteral("SELECT p.*, %1 FROM products p WHERE p.deleted = 0 "
                             "AND (p.name LIKE ? OR p.barcode LIKE ? OR p.category LIKE ?)")
                  .arg(QString::fromLatin1(sums ? kStockColumn : kStockFromMoves));
    const QString like = QStringLiteral("%") + query.search.trimmed() + QStringLiteral("%");
    QVariantList args{like, like, like};
    if (!query.category.isEmpty()) {
        sql += QStringLiteral(" AND p.category = ?");
        args << query.category;
    }
    sql += QStringLiteral(" ORDER BY p.name COLLATE NOCASE LIMIT %1").arg(std::max(0, query.limit));
    return select(sql, args);
}

std::optional<Row> AppDb::productByBarcode(const QString& code)
{
    if (code.trimmed().isEmpty())
        return std::nullopt;
    return selectOne(QStringLiteral("SELECT p.*, %1 FROM products p WHERE %2 LIMIT 1")
                         .arg(QString::fromLatin1(derivedReady("stock") ? kStockColumn : kStockFromMoves),
                              QString::fromLatin1(kBarcodeMatch)),
                     {barcodeKey(code)});
}

bool AppDb::barcodeTaken(const QString& code, const QString& ownId)
{
    if (code.trimmed().isEmpty())
        return false;
    return scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM products p WHERE %1 AND p.id != ? LIMIT 1)")
                      .arg(QString::fromLatin1(kBarcodeMatch)),
                  // No own id compares with '' (a null text would bind as NULL and match nothing).
                  {barcodeKey(code), ownId.isEmpty() ? QStringLiteral("") : ownId})
               .toInt()
           > 0;
}

void AppDb::saveProduct(const Row& row, bool isNew, double stockChange)
{
    Transaction tx(*this);
    const QString id = _writeMergeable("products", row);
    if (stockChange != 0)
        _insert("stock_moves", _move(id, stockChange, isNew ? QStringLiteral("opening") : QStringLiteral("adjust")));
    tx.commit();
    _bump();
}

void AppDb::deleteProduct(const QString& id) { _softDelete("products", id); }

QStringList AppDb::categories()
{
    QStringList out;
    for (const Row& r : select(QStringLiteral("SELECT DISTINCT category FROM products WHERE deleted = 0 AND "
                                              "category != '' ORDER BY category COLLATE NOCASE")))
        out << r.value(QStringLiteral("category")).toString();
    return out;
}

} // namespace tovik
