/*
 * Turns a picture into 8-bit grey, lets ZXing look for an EAN-13 or Code 128 barcode and returns
 * its text and format, or an empty result.
 */
#include "support/barcode_scan.h"

#include <ZXing/BarcodeFormat.h>
#include <ZXing/ReadBarcode.h>
#include <ZXing/TextUtfEncoding.h>

namespace tovik::test {

ScannedCode scanBarcode(const QImage& image)
{
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // The view only points at the pixels of `gray`, which must outlive the read. Rows may be
    // padded, hence bytesPerLine.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::EAN13 | ZXing::BarcodeFormat::Code128);
    hints.setTryHarder(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return {};
    return {QString::fromStdWString(result.text()), QString::fromStdString(ZXing::ToString(result.format()))};
}

} // namespace tovik::test
