// Products brought in from a spreadsheet file.
#include "core/db/app_db.h"
#include "core/db/product_csv.h"
#include "core/i18n/translate.h"

namespace tovik {

// Turns parsed spreadsheet rows into products and opening stock moves. markTakenBarcodes adds a
// problem to preview rows whose barcode is in use; importProducts then writes the rows that are
// ok() and looks each barcode up again. Stock is read back as the sum of a product's moves.
std::optional<Row> AppDb::productById(const QString& id)
{
    const auto rows = select(QStringLiteral("SELECT p.*, COALESCE((SELECT SUM(m.qty) FROM stock_moves m WHERE "
                                            "m.product_id = p.id), 0) AS qty FROM products p WHERE p.id = ?"),
                             {id});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

void AppDb::markTakenBarcodes(CsvImportPreview& preview)
{
    for (CsvProductRow& row : preview.rows) {
        const QString code = row.product.value(QStringLiteral("barcode")).toString();
        if (!code.isEmpty() && barcodeTaken(code))
            row.problems << QStringLiteral("Barcode already used");
    }
}

int AppDb::importProducts(const QList<CsvProductRow>& rows)
{
    int written = 0;
    Transaction tx(*this);
    for (const CsvProductRow& row : rows) {
        if (!row.ok())
            continue;
        const QString code = row.product.value(QStringLiteral("barcode")).toString();
        // The database may have changed since the preview, so one clash here throws before the
        // commit and ends the whole import.
        if (barcodeTaken(code))
            throw DbError(
                QStringLiteral("Line %1: another product already uses the barcode %2").arg(row.line).arg(code));
        Row copy = row.product;
        // The row's own id is dropped, so the opening move below must take its id from the copy
        // after _stamped.
        copy.remove(QStringLiteral("id"));
        copy = _stamped(copy);
        _insert("products", copy);
        if (row.openingQty != 0)
            _insert("stock_moves",
                    _move(copy.value(QStringLiteral("id")).toString(), row.openingQty, QStringLiteral("opening")));
        ++written;
    }
    tx.commit();
    if (written > 0)
        _bump();
    return written;
}

} // namespace tovik
