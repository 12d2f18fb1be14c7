#pragma once

#include <QImage>
#include <QString>

namespace tovik::test {

// What an independent reader (ZXing) finds in a picture: the text and "EAN-13" or
// "Code128"; both empty when no barcode can be read.
struct ScannedCode {
    QString text;
    QString format;
};

ScannedCode scanBarcode(const QImage& image);

} // namespace tovik::test
