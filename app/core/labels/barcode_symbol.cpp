#include "core/labels/barcode_symbol.h"

#include <QRandomGenerator>

#include <zint.h>

#include <memory>

namespace tovik {

bool isValidEan13(const QString& code)
{
    if (code.size() != 13)
        return false;
    for (QChar c : code)
        if (c < u'0' || c > u'9')
            return false;
    return ean13CheckDigit(code.left(12)) == code.at(12).digitValue();
}

int ean13CheckDigit(const QString& twelveDigits)
{
    int sum = 0;
    for (int i = 0; i < 12 && i < twelveDigits.size(); ++i)
        sum += twelveDigits.at(i).digitValue() * (i % 2 == 0 ? 1 : 3);
    return (10 - sum % 10) % 10;
}

QString generateEan13()
{
    // A fresh generator per code, seeded by the system, as each code is drawn on its own.
    QRandomGenerator rng(QRandomGenerator::system()->generate());
    QString digits;
    for (int i = 0; i < 12; ++i)
        digits += QChar(u'0' + int(rng.bounded(10)));
    return digits + QChar(u'0' + ean13CheckDigit(digits));
}

BarcodeSymbol encodeBarcode(const QString& raw)
{
    const QString code = raw.trimmed();
    BarcodeSymbol out;
    const bool ean = isValidEan13(code);
    out.kind = ean ? BarcodeSymbol::Kind::Ean13 : BarcodeSymbol::Kind::Code128;
    out.text = code;
    out.quietLeft = ean ? 11 : 10;
    out.quietRight = ean ? 7 : 10;
    if (code.isEmpty()) {
        out.error = QStringLiteral("No barcode");
        return out;
    }
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> sym(ZBarcode_Create(), ZBarcode_Delete);
    if (!sym) {
        out.error = QStringLiteral("Out of memory");
        return out;
    }
    sym->symbology = ean ? BARCODE_EANX : BARCODE_CODE128;
    sym->input_mode = UNICODE_MODE;
    // zint takes the 12 digits and adds the check digit itself.
    const QByteArray data = ean ? code.left(12).toUtf8() : code.toUtf8();
    const int rc =
        ZBarcode_Encode(sym.get(), reinterpret_cast<const unsigned char*>(data.constData()), int(data.size()));
    if (rc >= ZINT_ERROR || sym->rows < 1 || sym->width < 1) {
        out.error = QString::fromUtf8(sym->errtxt);
        return out;
    }
    // The last row holds the bars (EAN add-ons would sit above it; none are used).
    const int row = sym->rows - 1;
    out.modules.reserve(sym->width);
    for (int x = 0; x < sym->width; ++x)
        out.modules.append((sym->encoded_data[row][x / 8] >> (x % 8)) & 1);
    return out;
}

} // namespace tovik
