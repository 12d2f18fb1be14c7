/*
 * Checks how pages become printer bytes: images and PDF pages are reduced to one bit per dot in a
 * MonoPage, which is then written as ESC/POS raster bands or as a TSPL bitmap. Small hand-made
 * pages pin down headers, padding and bit polarity, while samplePdf() feeds the whole path from
 * PDF to bytes. decodeBands() turns ESC/POS output back into a page so that it can be compared
 * with a direct rasterMono() result. In a MonoPage a 1 bit is black and the leftmost dot is the
 * highest bit; TSPL output is inverted.
 */
#include "core/receipt/pdf_media_box.h"
#include "core/thermal/esc_pos.h"
#include "core/thermal/raster_mono.h"
#include "core/thermal/tspl.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QtTest>

using namespace tovik;

namespace {

// Builds a page with every byte set to fill; the default gives an all-white page. Width must be
// set before bytesPerRow() is used to size the bits.
MonoPage pageOf(int width, int height, char fill = '\0')
{
    MonoPage p;
    p.width = width;
    p.height = height;
    p.bits = QByteArray(qsizetype(p.bytesPerRow()) * height, fill);
    return p;
}

QByteArray hex(const char* s) { return QByteArray::fromHex(s); }

// A PDF of `pages` pages `widthPt` wide, each with a black bar whose length tells the page.
QByteArray samplePdf(double widthPt, double heightPt, int pages = 1, bool blank = false)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QPdfWriter w(&buf);
    w.setResolution(72);
    w.setPageLayout(
        QPageLayout(QPageSize(QSizeF(widthPt, heightPt), QPageSize::Point, QString(), QPageSize::ExactMatch),
                    QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
    QPainter p(&w);
    for (int i = 0; i < pages; ++i) {
        if (i)
            w.newPage();
        // Comes after newPage(), so blank pages still count as pages and are only left unpainted.
        if (blank)
            continue;
        p.fillRect(QRectF(10, 10, 20.0 * (i + 1), 8), Qt::black);
        p.setFont(QFont(QStringLiteral("Sans"), 12));
        p.drawText(QPointF(10, 40), QStringLiteral("Total 1,234.50"));
        p.fillRect(QRectF(0, heightPt - 3, widthPt, 3), QColor(159, 159, 159));
    }
    p.end();
    buf.close();
    setPdfPageWidth(out, widthPt);
    return out;
}

// Reads ESC @ and the GS v 0 bands back into one page; fails the test on anything else.
MonoPage decodeBands(const QByteArray& bytes, qsizetype* end)
{
    MonoPage page;
    // On this early return *end keeps the caller's value and the page stays empty, so callers set
    // end to 0 first and their size checks then fail.
    if (!bytes.startsWith(hex("1b40"))) {
        qWarning("no initialise command");
        return page;
    }
    qsizetype i = 2;
    // Needs all 8 header bytes present before reading them. It stops at the first bytes that are
    // not a band header, which leaves *end at the start of whatever follows the raster.
    while (i + 8 <= bytes.size() && bytes.mid(i, 4) == hex("1d763000")) {
        // Both counts are sent low byte first: 48 00 is 72 bytes per row and 2c 00 is 44 rows.
        const int bpr = uchar(bytes[i + 4]) | uchar(bytes[i + 5]) << 8;
        const int rows = uchar(bytes[i + 6]) | uchar(bytes[i + 7]) << 8;
        // The header holds whole bytes only, so the width comes back as a multiple of 8: a page 10
        // dots wide would read as 16.
        page.width = bpr * 8;
        page.height += rows;
        page.bits += bytes.mid(i + 8, qsizetype(bpr) * rows);
        i += 8 + qsizetype(bpr) * rows;
    }
    *end = i;
    return page;
}

} // namespace

class TstThermalEncoding : public QObject {
    Q_OBJECT

private slots:
    void threshold_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("black");
        QTest::newRow("white") << QColor(255, 255, 255) << false;
        // This row and the next fix the cut-off: a value of 159 prints black and 160 stays white.
        QTest::newRow("grey 159") << QColor(159, 159, 159) << true;
        QTest::newRow("grey 160") << QColor(160, 160, 160) << false;
        QTest::newRow("black") << QColor(0, 0, 0) << true;
        QTest::newRow("transparent black") << QColor(0, 0, 0, 0) << false;
        QTest::newRow("half-transparent black") << QColor(0, 0, 0, 128) << true; // 127 over white
        QTest::newRow("pure red") << QColor(255, 0, 0) << true;                  // luminance 76
        QTest::newRow("pure green") << QColor(0, 255, 0) << true;                // luminance 149.7
        // Luminance is weighted: 0.299 * 40 + 0.587 * 255 + 0.114 * 40 = 166.2, above the cut-off,
        // while pure green at 149.7 is below it.
        QTest::newRow("light green") << QColor(40, 255, 40) << false;            // luminance 166.2
    }
    void threshold()
    {
        QFETCH(QColor, colour);
        QFETCH(bool, black);
        // The rasteriser hands over premultiplied pixels; decoded PNGs come straight.
        for (QImage::Format format :
             {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA8888}) {
            QImage img(3, 2, format);
            img.fill(Qt::white);
            // The second dot of the second row should set 0x40 in byte 1 and leave byte 0 clear,
            // which catches swapped rows and reversed bit order as well as a wrong threshold.
            img.setPixelColor(1, 1, colour);
            const MonoPage page = monoFromImage(img);
            QCOMPARE(page.width, 3);
            QCOMPARE(page.height, 2);
            QCOMPARE(page.bits.size(), 2);
            QCOMPARE(page.bits.at(0), '\0');
            QCOMPARE(uchar(page.bits.at(1)), black ? uchar(0x40) : uchar(0));
        }
    }

    void tenDotsWideKeepsUnusedBitsWhite()
    {
        QImage img(10, 1, QImage::Format_RGB32);
        img.fill(Qt::black);
        const MonoPage page = monoFromImage(img);
        QCOMPARE(page.bytesPerRow(), 2);
        // Ten black dots fill the first byte and the top two bits of the second; the six unused
        // bits stay 0.
        QCOMPARE(page.bits, hex("ffc0"));
        // TSPL prints 0 bits black: the padding goes out as 1 bits, white on paper.
        const QByteArray tail = QByteArray("BITMAP 0,0,2,1,0,") + hex("003f") + QByteArray("\r\nPRINT 1,1\r\n");
        QVERIFY(tsplLabel(page, 30, 50).contains(tail));
    }

    void escPosBands_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QList<int>>("bands");
        // A band holds at most 128 rows, so 300 rows split into 128 + 128 + 44. The rows of
        // exactly 128 and of 129 cover both sides of that limit.
        QTest::newRow("576 x 300") << 576 << 300 << QList<int>{128, 128, 44};
        QTest::newRow("128 rows") << 576 << 128 << QList<int>{128};
        QTest::newRow("129 rows") << 384 << 129 << QList<int>{128, 1};
        QTest::newRow("10 dots") << 10 << 3 << QList<int>{3};
    }
    void escPosBands()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QList<int>, bands);
        MonoPage page = pageOf(width, height);
        // Neighbouring bytes differ, so a dropped or repeated byte shows up. In the 10-dot case
        // this also sets padding bits, which must pass through unchanged.
        for (qsizetype i = 0; i < page.bits.size(); ++i)
            page.bits[i] = char(i * 7 + 3);
        const QByteArray out = escPosLabel(page);
        const int bpr = page.bytesPerRow();
        QByteArray expected = hex("1b40");
        qsizetype offset = 0;
        for (int rows : bands) {
            expected += hex("1d763000");
            expected += char(bpr & 0xFF);
            expected += char(bpr >> 8);
            expected += char(rows & 0xFF);
            expected += char(rows >> 8);
            expected += page.bits.mid(offset, qsizetype(rows) * bpr);
            offset += qsizetype(rows) * bpr;
        }
        // Nothing is expected after the last band: a label gets no feed or cut, unlike the output
        // of escPosRaster().
        QCOMPARE(out.size(), expected.size());
        QCOMPARE(out, expected);
    }

    void escPos576x300Header()
    {
        const QByteArray out = escPosLabel(pageOf(576, 300));
        // The initialise command takes 2 bytes and each band header 8. A full band is 72 * 128 =
        // 9216 bytes and the last one 72 * 44 = 3168, which makes 21626 in all.
        QCOMPARE(out.size(), 2 + 8 + 9216 + 8 + 9216 + 8 + 3168);
        QCOMPARE(out.mid(2, 8), hex("1d76300048008000"));
        QCOMPARE(out.mid(2 + 8 + 9216, 8), hex("1d76300048008000"));
        QCOMPARE(out.mid(2 + 2 * (8 + 9216), 8), hex("1d7630004800"
                                                     "2c00"));
    }

    void whitePageHasNoBits()
    {
        const QList<MonoPage> pages = rasterMono(samplePdf(100, 50, 1, true), 72);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages[0].width, 100);
        QCOMPARE(pages[0].height, 50);
        // At 72 dots per inch a point is one dot, and 100 dots round up to 13 bytes per row.
        QCOMPARE(pages[0].bits, QByteArray(13 * 50, '\0'));
    }

    void rasterPagesInOrder()
    {
        QString err;
        const QList<MonoPage> pages = rasterMono(samplePdf(144, 72, 3), 144, &err);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QCOMPARE(pages.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(pages[i].width, 288);
            QCOMPARE(pages[i].height, 144);
            // The bar on page i is 20 * (i + 1) points long: count its black dots on one row.
            const int y = 28, bpr = pages[i].bytesPerRow();
            // At 144 dots per inch row 28 is 14 points down, inside the bar that runs from 10 to
            // 18 points and above the text.
            int dots = 0;
            for (int x = 0; x < pages[i].width; ++x)
                dots += (uchar(pages[i].bits[y * bpr + x / 8]) >> (7 - x % 8)) & 1;
            // The bars are 40, 80 and 120 dots long, so a tolerance of 2 dots at the edges cannot
            // confuse two pages.
            QVERIFY2(qAbs(dots - 40 * (i + 1)) <= 2, qPrintable(QString::number(dots)));
        }
    }

    void rasterRejectsNonPdf()
    {
        QString err;
        QVERIFY(rasterMono("not a pdf at all", 203.2, &err).isEmpty());
        QVERIFY(!err.isEmpty());
        QVERIFY(escPosRaster("garbage", 576, 226.77, &err).isEmpty());
    }

    void escPosRasterDecodesToRasterisedPage_data()
    {
        QTest::addColumn<double>("widthPt");
        QTest::addColumn<int>("dots");
        // 80 mm is 226.77 points, so fitting it to 576 dots means rasterising at about 182.88 dots
        // per inch.
        QTest::newRow("80 mm") << 80 * 72 / 25.4 << 576;
        QTest::newRow("57 mm") << 57 * 72 / 25.4 << 384;
    }
    void escPosRasterDecodesToRasterisedPage()
    {
        QFETCH(double, widthPt);
        QFETCH(int, dots);
        const QByteArray pdf = samplePdf(widthPt, 400);
        QString err;
        const QByteArray bytes = escPosRaster(pdf, dots, widthPt, &err);
        QVERIFY2(!bytes.isEmpty(), qPrintable(err));
        qsizetype end = 0;
        const MonoPage decoded = decodeBands(bytes, &end);
        // A receipt ends with a feed (ESC d 4) and a cut (GS V 66 0) straight after the last band;
        // end marks where they begin.
        QCOMPARE(bytes.mid(end), hex("1b6404"
                                     "1d564200"));
        // Uses the resolution that makes the page exactly dots wide, so the decoded bands can be
        // compared with it bit for bit.
        const MonoPage direct = rasterMono(pdf, dots * 72.0 / widthPt).first();
        QCOMPARE(direct.width, dots);
        QCOMPARE(decoded.width, dots);
        QCOMPARE(decoded.height, direct.height);
        QCOMPARE(decoded.bits, direct.bits);
        // The grey 159 strip at the bottom comes out black.
        QVERIFY(decoded.bits.endsWith(QByteArray(dots / 8, '\xff')));
    }

    void escPosRasterKeepsToPrinterLine()
    {
        // A page whose width was rounded up to whole points rasterises one dot too wide.
        QByteArray pdf = samplePdf(226.7717, 100);
        // Depends on setPdfPageWidth() writing six decimals. The new text has the same length as
        // the old, which keeps the byte offsets in the PDF's cross-reference table right.
        pdf.replace("/MediaBox [0 0 226.771700 ", "/MediaBox [0 0 227.000000 ");
        // 227 / 226.7717 * 576 = 576.58, which becomes 577 dots. This also proves that the
        // replacement above found its text.
        QCOMPARE(rasterMono(pdf, 576 * 72 / 226.7717).first().width, 577);
        qsizetype end = 0;
        const MonoPage decoded = decodeBands(escPosRaster(pdf, 576, 226.7717), &end);
        QCOMPARE(decoded.width, 576);
        // Only the extra column is dropped; the rows all stay.
        QCOMPARE(decoded.height, rasterMono(pdf, 576 * 72 / 226.7717).first().height);
    }

    void tsplHeader_data()
    {
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        QTest::addColumn<int>("dotsW");
        QTest::addColumn<int>("dotsH");
        QTest::addColumn<QByteArray>("head");
        QTest::newRow("50 x 30")
            << 50.0 << 30.0 << 400 << 240
            << QByteArray("SIZE 50 mm,30 mm\r\nGAP 2 mm,0 mm\r\nDIRECTION 0\r\nCLS\r\nBITMAP 0,0,50,240,0,");
        // At 8 dots per mm 38.5 mm is 308 dots, or 38.5 bytes, so the bitmap is 39 bytes wide. The
        // size itself is written as 38.5 without being rounded.
        QTest::newRow("38.5 x 25")
            << 38.5 << 25.0 << 308 << 200
            << QByteArray("SIZE 38.5 mm,25 mm\r\nGAP 2 mm,0 mm\r\nDIRECTION 0\r\nCLS\r\nBITMAP 0,0,39,200,0,");
    }
    void tsplHeader()
    {
        QFETCH(double, w);
        QFETCH(double, h);
        QFETCH(int, dotsW);
        QFETCH(int, dotsH);
        QFETCH(QByteArray, head);
        MonoPage page = pageOf(dotsW, dotsH);
        // Sets the first and last dot of the first byte. Inverted for TSPL, 0x81 becomes 0x7E and
        // the white bytes after it become 0xff.
        page.bits[0] = char(0x81);
        const QByteArray out = tsplLabel(page, h, w);
        QVERIFY(out.startsWith(head));
        QVERIFY(out.endsWith("\r\nPRINT 1,1\r\n"));
        const QByteArray body = out.mid(head.size(), page.bits.size());
        QCOMPARE(uchar(body[0]), uchar(0x7E));
        QCOMPARE(body.mid(1, 5), QByteArray(5, '\xff'));
        // The 13 bytes are the closing PRINT 1,1 with a line break on either side: 2 + 9 + 2.
        QCOMPARE(out.size(), head.size() + page.bits.size() + 13);
    }
};

QTEST_MAIN(TstThermalEncoding)
#include "tst_thermal_encoding.moc"
