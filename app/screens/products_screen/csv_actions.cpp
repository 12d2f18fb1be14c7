#include "screens/products_screen/csv_actions.h"

#include "core/db/app_db.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "screens/products_screen/csv_import_dialog.h"
#include "screens/ui/toast_bar.h"

#include <QFile>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QPointer>
#include <QSaveFile>
#include <QtConcurrent>

namespace tovik {

CsvImportPreview previewProductFile(const QString& filePath, const QString& dbPath, const QString& deviceId)
{
    CsvImportPreview preview;
    QFile f(filePath);
    if (!f.open(QIODevice::ReadOnly)) {
        preview.error = QStringLiteral("Could not open the file: ") + f.errorString();
        return preview;
    }
    preview = readProductCsv(f.readAll());
    if (!preview.error.isEmpty())
        return preview;
    try {
        auto db = AppDb::openFile(dbPath, deviceId);
        db->markTakenBarcodes(preview);
    } catch (const DbError& e) {
        preview.error = e.message();
        preview.rows.clear();
    }
    return preview;
}

int importProductRows(const QList<CsvProductRow>& rows, const QString& dbPath, const QString& deviceId, QString* error)
{
    try {
        auto db = AppDb::openFile(dbPath, deviceId);
        return db->importProducts(rows);
    } catch (const DbError& e) {
        if (error)
            *error = e.message();
        return -1;
    }
}

int exportProductFile(const QString& filePath, const QString& dbPath, const QString& deviceId, QString* error)
{
    try {
        auto db = AppDb::openFile(dbPath, deviceId);
        const Rows rows = db->products(ProductQuery(QString(), QString(), false, std::numeric_limits<int>::max()));
        QSaveFile out(filePath);
        if (!out.open(QIODevice::WriteOnly) || out.write(writeProductCsv(rows)) < 0 || !out.commit()) {
            if (error)
                *error = out.errorString();
            return -1;
        }
        return int(rows.size());
    } catch (const DbError& e) {
        if (error)
            *error = e.message();
        return -1;
    }
}

namespace {

// Runs `work` on a worker thread and `done` with its answer on this one, unless `context`
// has gone by then.
template <typename T, typename Work, typename Done> void inBackground(QWidget* context, Work work, Done done)
{
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcher<T>::finished, context, [watcher, done] {
        done(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(work));
}

} // namespace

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
    if (path.isEmpty())
        return;
    const QString dbPath = db->filePath(), device = db->deviceId();
    QPointer<QWidget> ctx(context);
    toast(context, QStringLiteral("Reading the file…"));
    inBackground<CsvImportPreview>(
        context, [path, dbPath, device] { return previewProductFile(path, dbPath, device); },
        [ctx, &session, dbPath, device](const CsvImportPreview& preview) {
            if (!ctx)
                return;
            if (!preview.error.isEmpty()) {
                toast(ctx, preview.error);
                return;
            }
            CsvImportDialog dialog(preview, ctx);
            if (dialog.exec() != QDialog::Accepted || !ctx)
                return;
            const QList<CsvProductRow> rows = preview.rows;
            inBackground<QPair<int, QString>>(
                ctx,
                [rows, dbPath, device] {
                    QString error;
                    const int n = importProductRows(rows, dbPath, device, &error);
                    return qMakePair(n, error);
                },
                [ctx, &session](const QPair<int, QString>& result) {
                    if (result.first >= 0) {
                        // Written on the worker's connection: tell this one's views.
                        if (AppDb* db = session.db())
                            db->_bump();
                    }
                    if (!ctx)
                        return;
                    const QString message =
                        result.first >= 0 ? QString(QStringLiteral("Imported ") + isolate(QString::number(result.first))
                                                    + QStringLiteral(" products"))
                                          : QString(QStringLiteral("Nothing was imported: ") + result.second);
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
    if (path.isEmpty())
        return;
    const QString dbPath = db->filePath(), device = db->deviceId();
    QPointer<QWidget> ctx(context);
    inBackground<QPair<int, QString>>(
        context,
        [path, dbPath, device] {
            QString error;
            const int n = exportProductFile(path, dbPath, device, &error);
            return qMakePair(n, error);
        },
        [ctx](const QPair<int, QString>& result) {
            if (!ctx)
                return;
            const QString message = result.first >= 0
                                        ? QString(QStringLiteral("Exported ") + isolate(QString::number(result.first))
                                                  + QStringLiteral(" products"))
                                        : QString(QStringLiteral("Could not export: ") + result.second);
            toast(ctx, message);
        });
}

} // namespace tovik
