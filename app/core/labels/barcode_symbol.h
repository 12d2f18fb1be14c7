#pragma once

#include <QList>
#include <QString>

namespace tovik {

// 13 digits whose last one is the EAN-13 check digit of the first twelve.
bool isValidEan13(const QString& code);
// The check digit of 12 digits: odd positions count once, even ones three times.
int ean13CheckDigit(const QString& twelveDigits);
// 12 random digits and their check digit.
QString generateEan13();

// A one-row barcode as modules (true = bar), encoded by zint, with its quiet zones apart.
struct BarcodeSymbol {
    enum class Kind { Ean13, Code128 };
    Kind kind = Kind::Code128;
    QList<bool> modules;
    int quietLeft = 10;  // modules of white wanted before the first bar
    int quietRight = 10; // and after the last
    QString text;        // the human-readable line
    QString error;       // why nothing could be encoded; then `modules` is empty

    bool ok() const { return !modules.isEmpty(); }
};

// EAN-13 when the trimmed code passes the check digit, otherwise Code 128.
BarcodeSymbol encodeBarcode(const QString& code);

} // namespace tovik
