#pragma once

#include "core/db/db_util.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace tovik {

// One row of a product file as it will be written, with what is wrong with it.
struct CsvProductRow {
    int line = 0;          // line of the file the row starts on (the header is line 1)
    Row product;           // name, barcode, category, unit, prices, min_stock, description, tax
    double openingQty = 0; // written as an "opening" stock move
    QStringList problems;  // English texts; a row with any is not imported

    bool ok() const { return problems.isEmpty(); }
};

struct CsvImportPreview {
    QString error; // the file as a whole cannot be read; then there are no rows
    QList<CsvProductRow> rows;

    int goodCount() const;
    int badCount() const { return int(rows.size()) - goodCount(); }
};

// Fields of a delimited text: quotes ("" inside), delimiters and line breaks in quotes,
// CRLF or LF. Each record carries the line it starts on.
struct CsvRecord {
    int line = 0;
    QStringList fields;
};
QList<CsvRecord> parseCsv(const QString& text, QChar delimiter);
// The delimiter a spreadsheet used: "sep=" on the first line, else the most frequent of
// comma, semicolon and tab in the header outside quotes.
QChar detectDelimiter(const QString& text);

// Reads a product file (UTF-8 with or without BOM, comma or semicolon). Checks every row on
// its own (name, numbers, barcodes repeated within the file); barcodes already in the
// store are checked by the store (AppDb::markTakenBarcodes).
CsvImportPreview readProductCsv(const QByteArray& bytes);

// The catalogue as a file that reads back with readProductCsv and opens in a spreadsheet
// (UTF-8 with BOM, comma, CRLF). Texts that a spreadsheet would run as a formula are kept
// as text with a leading apostrophe.
QByteArray writeProductCsv(const Rows& products);

} // namespace tovik
