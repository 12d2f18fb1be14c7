/*
 * Brings products in from CSV files and writes them out again. The preview and export functions
 * work on whichever AppDb they are given, which lets them run as tasks on the store's worker,
 * while the two screen flows choose a path, post those tasks and report the outcome as a toast. An
 * import takes two posts: the first parses the file and marks barcodes, then a dialog shows the
 * result, and accepting it posts the write. The parsed preview is shared by pointer across these
 * steps, so the rows written are the ones the user saw.
 */
#include "screens/products_screen/csv_actions.h"

#include "core/db/app_db.h"
#include "core/db/store_worker.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "screens/products_screen/csv_import_dialog.h"
#include "screens/ui/toast_bar.h"

#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QSaveFile>

#include <limits>
#include <memory>

namespace tovik {

CsvImportPreview previewProductFile(const QString& filePath, AppDb& db)
{
    CsvImportPreview preview;
    QFile f(filePath);
    if (!f.open(QIODevice::ReadOnly)) {
        // A file that cannot be opened is reported through the preview itself rather than thrown,
        // so the caller handles it like a parse error.
        preview.error = QStringLiteral("Could not open the file: ") + f.errorString();
        return preview;
    }
    // When parsing sets an error, the barcode check against the store is skipped and the preview
    // goes back as it is.
    preview = readProductCsv(f.readAll());
    if (preview.error.isEmpty())
        db.markTakenBarcodes(preview);
    return preview;
}

int exportProductFile(const QString& filePath, AppDb& db)
{
    const Rows rows = db.products(ProductQuery(QString(), QString(), false, std::numeric_limits<int>::max()));
    // QSaveFile writes to a temporary file and replaces the target in commit(). If opening,
    // writing or committing fails, the throw leaves an earlier export at this path as it was.
    QSaveFile out(filePath);
    if (!out.open(QIODevice::WriteOnly) || out.write(writeProductCsv(rows)) < 0 || !out.commit())
        throw DbError(out.errorString());
    return int(rows.size());
}

void runCsvImport(Session& session, QWidget* context, const QString& chosenPath)
{
    AppDb* db = session.db();
    if (!db)
        return;
    const QString path =
        chosenPath.isEmpty()
            ? QFileDialog::getOpenFileName(context, tovik::tr(QStringLiteral("Import products")), QString(),
                                           tovik::tr(QStringLiteral("CSV files")) + QStringLiteral(" (*.csv *.txt)"))
            : chosenPath;
    // The file dialog runs its own event loop, so the session may have lost its database
    // meanwhile; it is asked again instead of using the pointer fetched above.
    if (path.isEmpty() || !session.db())
        return;
    QPointer<QWidget> ctx(context);
    toast(context, QStringLiteral("Reading the file…"));
    session.db()->worker().post(
        [path](AppDb& w) {
            return QVariant::fromValue(std::make_shared<CsvImportPreview>(previewProductFile(path, w)));
        },
        context,
        [ctx, &session](const QVariant& value, const QString& error) {
            const auto preview = value.value<std::shared_ptr<CsvImportPreview>>();
            if (!error.isEmpty() || !preview || !preview->error.isEmpty()) {
                // An error reported by the worker wins over the preview's own, which is read only
                // when the pointer is set.
                toast(ctx, error.isEmpty() && preview ? preview->error : error);
                return;
            }
            CsvImportDialog dialog(*preview, ctx);
            if (dialog.exec() != QDialog::Accepted || !ctx || !session.db())
                return;
            // The full list goes over, rows with problems included; nothing here filters them, so
            // leaving them out is up to importProducts.
            session.db()->worker().post([preview](AppDb& w) { return QVariant(w.importProducts(preview->rows)); }, ctx,
                                        [ctx](const QVariant& written, const QString& failure) {
                                            const QString message =
                                                failure.isEmpty()
                                                    ? QString(QStringLiteral("Imported ")
                                                              + isolate(QString::number(written.toInt()))
                                                              + QStringLiteral(" products"))
                                                    : QString(QStringLiteral("Nothing was imported: ") + failure);
                                            toast(ctx, message);
                                        });
        });
}

void runCsvExport(Session& session, QWidget* context, const QString& chosenPath)
{
    AppDb* db = session.db();
    if (!db)
        return;
    const QString path = chosenPath.isEmpty() ? QFileDialog::getSaveFileName(
                             context, tovik::tr(QStringLiteral("Export products")), QStringLiteral("products.csv"),
                             tovik::tr(QStringLiteral("CSV files")) + QStringLiteral(" (*.csv)"))
                                              : chosenPath;
    if (path.isEmpty() || !session.db())
        return;
    QPointer<QWidget> ctx(context);
    session.db()->worker().post([path](AppDb& w) { return QVariant(exportProductFile(path, w)); }, context,
                                [ctx](const QVariant& count, const QString& error) {
                                    const QString message = error.isEmpty()
                                                                ? QString(QStringLiteral("Exported ")
                                                                          + isolate(QString::number(count.toInt()))
                                                                          + QStringLiteral(" products"))
                                                                : QString(QStringLiteral("Could not export: ") + error);
                                    toast(ctx, message);
                                });
}

} // namespace tovik
