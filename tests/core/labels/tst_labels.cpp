/*
 * Checks labels by reading back what would be printed. Most cases build a PDF from products and a
 * label format, turn its pages into one-bit images at the printer's resolution, and hand those to
 * a barcode reader that shares no code with the label drawing here. The printer byte streams are
 * decoded into the same image type, so they can be compared with the original picture bit by bit
 * and scanned as well. The remaining cases pin down the plain rules underneath: text sizes, size
 * limits, check digits and the choice of barcode type.
 */
#include "core/labels/barcode_symbol.h"
#include "core/labels/label_builder.h"
#include "core/labels/label_format.h"
#include "core/thermal/esc_pos.h"
#include "core/thermal/loaded_pdf.h"
#include "core/thermal/raster_mono.h"
#include "core/thermal/tspl.h"
#include "support/barcode_scan.h"

#include <QDir>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QSet>
#include <QtTest>

using namespace tovik;

namespace {

// Exactly 8 dots per millimetre, as 8 x 25.4 = 203.2. With 203 the widths in whole millimetres
// would no longer come out as whole dots.
constexpr double kDpi = 203.2;

// Holds the three fields the label cases need. The default price shows on the label as PKR 120.00,
// which the page order case looks for.
Row product(const QString& name, const QString& barcode, double price = 120)
{
    return {
        {QStringLiteral("name"), name}, {QStringLiteral("barcode"), barcode}, {QStringLiteral("sale_price"), price}};
}

LabelContent content(double w, double h, bool name = true, bool price = true)
{
    LabelContent c;
    c.format = {w, h, 1.5};
    c.showName = name;
    c.showPrice = price;
    return c;
}

// Unpacks one bit per dot, the highest bit of each byte being the leftmost dot and a set bit
// meaning black. Column 10, for example, is in byte 1 under the mask 0x20. Rows start at whole
// bytes, so the offset uses bytesPerRow and not the width divided by 8.
QImage imageOf(const MonoPage& page)
{
    QImage img(page.width, page.height, QImage::Format_Grayscale8);
    img.fill(255);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if (uchar(page.bits[qsizetype(y) * page.bytesPerRow() + x / 8]) & (0x80 >> (x % 8)))
                img.setPixel(x, y, qRgb(0, 0, 0));
    return img;
}

// The label printed with a margin of white around it, as it sits on the roll.
QImage onRoll(const MonoPage& page)
{
    // Twenty dots, or 2.5 mm, on each side: a 50 x 30 mm label of 400 x 240 dots becomes 440 x
    // 280. Barcode readers need a blank zone beside the bars, and on a label cut to its edge there
    // may be too little.
    QImage out(page.width + 40, page.height + 40, QImage::Format_Grayscale8);
    out.fill(255);
    QPainter p(&out);
    p.drawImage(20, 20, imageOf(page));
    return out;
}

// Reads the text stored in the PDF, not the rasterised dots. Pages count from 0.
QString pageText(const QByteArray& pdf, int page)
{
    LoadedPdf loaded(pdf);
    return loaded.doc().getAllText(page).text();
}

// TSPL: SIZE, GAP, DIRECTION, CLS, BITMAP x,y,bytes,rows,0,<data>, PRINT; 0 bits print black.
MonoPage decodeTspl(const QByteArray& bytes, QString* sizeLine)
{
    // Starts empty and is returned that way when no bitmap command is found, so the comparison of
    // heights in the caller fails.
    MonoPage page;
    const qsizetype at = bytes.indexOf("BITMAP 0,0,");
    if (at < 0)
        return page;
    *sizeLine = QString::fromLatin1(bytes.left(bytes.indexOf("\r\n")));
    // The 11 skipped characters are "BITMAP 0,0,". The split also runs through the binary data,
    // which may contain commas, but only the first two parts are used and they come before the
    // data.
    const QList<QByteArray> head = bytes.mid(at + 11).split(',');
    const int bpr = head.value(0).toInt();
    const int rows = head.value(1).toInt();
    // Steps over both numbers, the comma after each, and the mode "0,". With "50,240,0," the data
    // begins 2 + 1 + 3 + 1 + 2 = 9 bytes after the position field.
    const qsizetype data = at + 11 + head.value(0).size() + 1 + head.value(1).size() + 1 + 2;
    page.width = bpr * 8;
    page.height = rows;
    page.bits = bytes.mid(data, qsizetype(bpr) * rows);
    // In TSPL a 0 bit prints black, while in a MonoPage a 1 bit does. Turning the bits over makes
    // both directly comparable.
    for (char& b : page.bits)
        b = char(~uchar(b));
    // The print command must follow the bitmap at once. A wrong row count or byte count moves this
    // position, and the empty page returned then fails the comparison in the caller.
    if (!bytes.mid(data + page.bits.size()).startsWith("\r\nPRINT 1,1\r\n"))
        return {};
    return page;
}

// Accepts the reset command followed by raster bands and nothing else. Anything unexpected gives
// an empty page instead of a partly decoded one.
MonoPage decodeEscPos(const QByteArray& bytes)
{
    MonoPage page;
    if (!bytes.startsWith("\x1B\x40"))
        return page;
    qsizetype i = 2;
    // The length is given because the command ends in a zero byte, at which a plain string literal
    // would stop. The size test makes sure all 8 header bytes are there before they are read.
    while (i + 8 <= bytes.size() && bytes.mid(i, 4) == QByteArray("\x1D\x76\x30\x00", 4)) {
        // Both numbers are stored low byte first: 240 rows arrive as F0 00. The casts to uchar
        // keep bytes above 7F from turning negative.
        const int bpr = uchar(bytes[i + 4]) | uchar(bytes[i + 5]) << 8;
        const int rows = uchar(bytes[i + 6]) | uchar(bytes[i + 7]) << 8;
        page.width = bpr * 8;
        // A tall picture may come in several bands, so rows and bits are added up from band to
        // band.
        page.height += rows;
        page.bits += bytes.mid(i + 8, qsizetype(bpr) * rows);
        i += 8 + qsizetype(bpr) * rows;
    }
    // Catches leftover bytes and also a band cut short: the index moves by the announced size, so
    // it then lands past the end and does not equal it.
    return i == bytes.size() ? page : MonoPage{};
}

} // namespace

// Keeps no state between cases. Each one builds its own PDF, so a case can be run by itself and in
// any order.
class TstLabels : public QObject {
    Q_OBJECT

private slots:
    void textSizesByHeight_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("name");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("code");
        QTest::newRow("25 mm") << 25.0 << 6.5 << 8.0 << 5.5;
        // Together with the next row this fixes the step: 27.9 mm still takes the small sizes and
        // 28 mm already the large ones.
        QTest::newRow("27.9 mm") << 27.9 << 6.5 << 8.0 << 5.5;
        QTest::newRow("28 mm") << 28.0 << 8.0 << 10.0 << 7.0;
        QTest::newRow("50 mm") << 50.0 << 8.0 << 10.0 << 7.0;
    }
    void textSizesByHeight()
    {
        QFETCH(double, height);
        QFETCH(double, name);
        QFETCH(double, price);
        QFETCH(double, code);
        const LabelTextSizes s = labelTextSizes(height);
        QCOMPARE(s.name, name);
        QCOMPARE(s.price, price);
        QCOMPARE(s.code, code);
    }

    void sizeTextsAndBounds()
    {
        QCOMPARE(labelSizeText(50, 30), QStringLiteral("50 x 30 mm"));
        // A whole number is written without decimals, a fraction with three.
        QCOMPARE(labelSizeText(38.5, 25), QStringLiteral("38.500 x 25 mm"));
        // The smallest and largest sizes named here are themselves allowed. The refusals below
        // include one just under the least width, 19.9 against 20, and one just over the greatest
        // height, 120.5 against 120.
        QVERIFY(labelSizeAllowed(20, 15));
        QVERIFY(labelSizeAllowed(120, 120));
        QVERIFY(!labelSizeAllowed(10, 10));
        QVERIFY(!labelSizeAllowed(19.9, 30));
        QVERIFY(!labelSizeAllowed(50, 120.5));
    }

    void symbologyChoice_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("ean");
        // The first twelve digits, weighted 1 and 3 in turn, add up to 89, so the check digit is
        // 1.
        QTest::newRow("valid EAN-13") << QStringLiteral("4006381333931") << true;
        QTest::newRow("valid, blanks around") << QStringLiteral("  4006381333931 ") << true;
        QTest::newRow("check digit 0") << QStringLiteral("0000000000000") << true;
        QTest::newRow("wrong check digit") << QStringLiteral("4006381333932") << false;
        // Thirteen digits, but the weighted sum is 56 and calls for a check digit of 4, not 7. It
        // must be printed in the other barcode type and not refused or corrected.
        QTest::newRow("test label code") << QStringLiteral("8964000100007") << false;
        QTest::newRow("short") << QStringLiteral("12345") << false;
        QTest::newRow("letters") << QStringLiteral("ABC-123") << false;
        // Thirteen characters long, so the length alone must not decide.
        QTest::newRow("dash in 13") << QStringLiteral("400638-333931") << false;
        QTest::newRow("14 digits") << QStringLiteral("40063813339310") << false;
    }
    void symbologyChoice()
    {
        QFETCH(QString, code);
        QFETCH(bool, ean);
        const BarcodeSymbol sym = encodeBarcode(code);
        QVERIFY2(sym.ok(), qPrintable(sym.error));
        // Comparing the two booleans tests both directions: an EAN must be chosen where expected
        // and must not be chosen elsewhere. The ok() check above shows that the other codes are
        // encoded too.
        QCOMPARE(sym.kind == BarcodeSymbol::Kind::Ean13, ean);
        QCOMPARE(sym.text, code.trimmed());
        if (ean)
            QCOMPARE(sym.modules.size(), 95); // 3 + 42 + 5 + 42 + 3
    }

    void checkDigit_data()
    {
        QTest::addColumn<QString>("twelve");
        QTest::addColumn<int>("digit");
        QTest::newRow("known") << QStringLiteral("400638133393") << 1;
        QTest::newRow("all zeros") << QStringLiteral("000000000000") << 0;
        // A sum that is already a multiple of ten. Taking 10 - 10 % 10 without a further remainder
        // would give 10, which is not a digit.
        QTest::newRow("sum 10: 1 + 3*3") << QStringLiteral("100000000003") << 0;
        QTest::newRow("sum 28: 1 + 3*9") << QStringLiteral("100000000009") << 2;
    }
    void checkDigit()
    {
        QFETCH(QString, twelve);
        QFETCH(int, digit);
        QCOMPARE(ean13CheckDigit(twelve), digit);
        QVERIFY(isValidEan13(twelve + QString::number(digit)));
        // The next digit up must be refused; the remainder turns 9 + 1 into 0 so that a single
        // digit is appended.
        QVERIFY(!isValidEan13(twelve + QString::number((digit + 1) % 10)));
    }

    void generatedCodesAreValid()
    {
        // Repeats fall together in the set, so its size tells how many different codes were drawn.
        // The limit below tolerates a few chance repeats among 2000.
        QSet<QString> seen;
        for (int i = 0; i < 2000; ++i) {
            const QString code = generateEan13();
            QCOMPARE(code.size(), 13);
            QVERIFY2(isValidEan13(code), qPrintable(code));
            seen.insert(code);
        }
        QVERIFY(seen.size() > 1990); // drawn, not repeated
    }

    // Rows come from the preset list itself, so a new preset is tested without a change here.
    void pageWidthIsExact_data()
    {
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        for (const QSizeF& s : labelPresetSizes())
            QTest::addRow("%gx%g", s.width(), s.height()) << s.width() << s.height();
    }
    void pageWidthIsExact()
    {
        QFETCH(double, w);
        QFETCH(double, h);
        const QByteArray pdf =
            buildLabels(content(w, h), {{product(QStringLiteral("Milk"), QStringLiteral("12345")), 1}});
        QString err;
        const QList<MonoPage> pages = rasterMono(pdf, kDpi, &err);
        // Also guards the next line: a mismatch leaves the function before first() is called on an
        // empty list.
        QCOMPARE(pages.size(), 1);
        // At 8 dots per millimetre the width must be exact. Were 50 mm rounded to 142 whole
        // points, it would come to about 400.8 dots and need a 401st column.
        QCOMPARE(pages.first().width, int(std::lround(w * 8))); // 50 mm is 400 dots, not 401
    }

    // Every printed code is read back by an independent reader, at the printer's resolution.
    void everyLabelScansBack_data()
    {
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("name");
        // Three rows for each preset: a valid EAN-13, thirteen digits with a wrong check digit,
        // and a code with letters. The last one is printed without the name line.
        for (const QSizeF& s : labelPresetSizes()) {
            QTest::addRow("EAN-13 %gx%g", s.width(), s.height())
                << s.width() << s.height() << QStringLiteral("4006381333931") << QStringLiteral("EAN-13") << true;
            QTest::addRow("Code 128 %gx%g", s.width(), s.height())
                << s.width() << s.height() << QStringLiteral("8964000100007") << QStringLiteral("Code128") << true;
            QTest::addRow("Code 128 letters %gx%g", s.width(), s.height())
                << s.width() << s.height() << QStringLiteral("AB-12c") << QStringLiteral("Code128") << false;
        }
    }
    void everyLabelScansBack()
    {
        QFETCH(double, w);
        QFETCH(double, h);
        QFETCH(QString, code);
        QFETCH(QString, format);
        QFETCH(bool, name);
        const QByteArray pdf =
            buildLabels(content(w, h, name, true), {{product(QStringLiteral("Basmati Rice 5kg"), code), 1}});
        QString err;
        const QList<MonoPage> pages = rasterMono(pdf, kDpi, &err);
        QVERIFY2(pages.size() == 1, qPrintable(err));
        const QImage printed = onRoll(pages.first());
        // The pictures are saved on request, before the scan, so a label that fails to read can
        // still be looked at. The row name becomes the file name with its blanks replaced, as in
        // label_EAN-13_50x30.png.
        if (const QString dir = qEnvironmentVariable("TOVIK_SCREENSHOT_DIR"); !dir.isEmpty()) {
            QDir().mkpath(dir);
            printed.save(dir
                         + QStringLiteral("/label_%1.png")
                               .arg(QString::fromLatin1(QTest::currentDataTag()))
                               .replace(u' ', u'_'));
        }
        const test::ScannedCode scanned = test::scanBarcode(printed);
        QCOMPARE(scanned.text, code);
        // The reader's own verdict on the barcode type, so a code that reads correctly but was
        // printed in the wrong type still fails.
        QCOMPARE(scanned.format, format);
    }

    // A name in Urdu is shaped and joined on the label; the code still scans.
    void urduNameLabel()
    {
        const QByteArray pdf = buildLabels(
            content(50, 30), {{product(QString::fromUtf8("\xDA\x86\xD8\xA7\xD8\xA6\xDB\x92 \xD9\xBE\xD8\xAA\xDB\x8C"),
                                       QStringLiteral("8964000555559"), 160),
                               1}});
        const QList<MonoPage> pages = rasterMono(pdf, kDpi);
        QCOMPARE(pages.size(), 1);
        const QImage printed = onRoll(pages.first());
        if (const QString dir = qEnvironmentVariable("TOVIK_SCREENSHOT_DIR"); !dir.isEmpty())
            printed.save(dir + QStringLiteral("/label_urdu_name_50x30.png"));
        // The machine check covers the code beside the Urdu name. How the letters are shaped is
        // left to a person looking at the saved picture.
        QCOMPARE(test::scanBarcode(printed).text, QStringLiteral("8964000555559"));
    }

    void fivePagesInOrder()
    {
        // Copies of 3, 0 and 2 must give five pages: zero copies print nothing and do not leave a
        // blank label between the products.
        const QByteArray pdf =
            buildLabels(content(50, 30), {{product(QStringLiteral("Tea"), QStringLiteral("TEA-1")), 3},
                                          {product(QStringLiteral("Sugar"), QStringLiteral("SUG-2")), 0},
                                          {product(QStringLiteral("Salt"), QStringLiteral("SAL-3")), 2}});
        const QList<MonoPage> pages = rasterMono(pdf, kDpi);
        QCOMPARE(pages.size(), 5);
        QStringList codes;
        // The order is read from the printed bars, page by page, and not from the PDF's text.
        for (const MonoPage& p : pages)
            codes << test::scanBarcode(onRoll(p)).text;
        QCOMPARE(codes, (QStringList{QStringLiteral("TEA-1"), QStringLiteral("TEA-1"), QStringLiteral("TEA-1"),
                                     QStringLiteral("SAL-3"), QStringLiteral("SAL-3")}));
        QVERIFY(pageText(pdf, 0).contains(QStringLiteral("Tea")));
        QVERIFY(pageText(pdf, 4).contains(QStringLiteral("PKR 120.00")));
    }

    void switchesChooseTheLines_data()
    {
        QTest::addColumn<bool>("name");
        QTest::addColumn<bool>("price");
        QTest::newRow("both") << true << true;
        QTest::newRow("name only") << true << false;
        QTest::newRow("price only") << false << true;
        QTest::newRow("barcode only") << false << false;
    }
    void switchesChooseTheLines()
    {
        QFETCH(bool, name);
        QFETCH(bool, price);
        const QByteArray pdf = buildLabels(content(50, 30, name, price),
                                           {{product(QStringLiteral("Green Tea"), QStringLiteral("GT-77"), 1250), 1}});
        const QString text = pageText(pdf, 0);
        // Compares presence with the switch, so a line that is printed although switched off fails
        // just as a missing one does. The code itself must appear in all four combinations.
        QCOMPARE(text.contains(QStringLiteral("Green Tea")), name);
        QCOMPARE(text.contains(QStringLiteral("PKR 1,250.00")), price);
        QVERIFY(text.contains(QStringLiteral("GT-77")));
        QCOMPARE(test::scanBarcode(onRoll(rasterMono(pdf, kDpi).first())).text, QStringLiteral("GT-77"));
    }

    // What goes to a Bluetooth label printer is the same picture, dot for dot.
    void printerBytesCarryThePicture_data()
    {
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        QTest::newRow("50x30") << 50.0 << 30.0;
        QTest::newRow("38x25") << 38.0 << 25.0;
        QTest::newRow("100x50") << 100.0 << 50.0;
    }
    void printerBytesCarryThePicture()
    {
        QFETCH(double, w);
        QFETCH(double, h);
        const QByteArray pdf =
            buildLabels(content(w, h), {{product(QStringLiteral("Soap"), QStringLiteral("4006381333931")), 1}});
        const MonoPage page = rasterMono(pdf, kDpi).first();
        QString sizeLine;
        // Height is passed before width here, whereas the SIZE line checked next puts the width
        // first.
        const MonoPage fromTspl = decodeTspl(tsplLabel(page, h, w), &sizeLine);
        QCOMPARE(sizeLine, QStringLiteral("SIZE %1 mm,%2 mm").arg(w).arg(h));
        QCOMPARE(fromTspl.height, page.height);
        // Height and bytes are compared, not the width, because the decoded width is always a
        // whole number of bytes. For these rows both agree: 400, 304 and 800 dots.
        QCOMPARE(fromTspl.bits, page.bits);
        const MonoPage fromEsc = decodeEscPos(escPosLabel(page));
        QCOMPARE(fromEsc.height, page.height);
        QCOMPARE(fromEsc.bits, page.bits);
        // Scans the decoded printer bytes rather than the original page, closing the loop from
        // product to printer and back.
        QCOMPARE(test::scanBarcode(onRoll(fromTspl)).text, QStringLiteral("4006381333931"));
    }
};

// Starts a GUI application, which drawing text with fonts requires.
QTEST_MAIN(TstLabels)
#include "tst_labels.moc"
