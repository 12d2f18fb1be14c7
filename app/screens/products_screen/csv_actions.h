#pragma once

#include "core/db/product_csv.h"

#include <QString>

class QWidget;

namespace tovik {

class Session;

// Reads and checks a product file against the store file at `dbPath` on a connection of its
// own (so it can run on a worker thread).
CsvImportPreview previewProductFile(const QString& filePath, const QString& dbPath, const QString& deviceId);
// Writes the good rows in one transaction on a connection of its own; the count written,
// or the failure in `error` (then nothing was written).
int importProductRows(const QList<CsvProductRow>& rows, const QString& dbPath, const QString& deviceId, QString* error);
// The whole catalogue into `filePath`; the number of products, or -1 with `error`.
int exportProductFile(const QString& filePath, const QString& dbPath, const QString& deviceId, QString* error);

// The screen flows: pick a file, check it on a worker, show the preview, import on "Import".
void runCsvImport(Session& session, QWidget* context, const QString& filePath = {});
void runCsvExport(Session& session, QWidget* context, const QString& filePath = {});

} // namespace tovik
