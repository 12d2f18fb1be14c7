#pragma once

#include "core/db/product_csv.h"

#include <QString>

class QWidget;

namespace tovik {

class Session;

class AppDb;

// Reads a product file and checks it against the store (on the store's worker).
CsvImportPreview previewProductFile(const QString& filePath, AppDb& db);
// The whole catalogue into `filePath`; the number of products. Raises DbError.
int exportProductFile(const QString& filePath, AppDb& db);

// The screen flows, their store work on the store's worker thread: pick a file, check it,
// show the preview, import on "Import".
void runCsvImport(Session& session, QWidget* context, const QString& filePath = {});
void runCsvExport(Session& session, QWidget* context, const QString& filePath = {});

} // namespace tovik
