/*
 * Checks receipts through the finished PDF, much as a customer or printer would see it. Each case
 * gets a fresh session with a shop name and phone, builds a receipt from a sale and its items, and
 * then examines the file with the pdftotext, pdfimages and pdffonts command line tools or as a
 * raster image. Text cases look for lines in their printed order, while raster cases measure
 * margins, centring and ink. The date on the receipt depends on the time zone, which is set once
 * before all cases. The command line tools must be installed for the cases that call them.
 */
#include "core/i18n/language.h"
#include "core/receipt/paper_format.h"
#include "core/receipt/receipt_builder.h"
#include "core/session/session.h"
#include "core/thermal/loaded_pdf.h"
#include "core/thermal/raster_mono.h"
#include "support/test_env.h"

#include <QDir>
#include <QPdfDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <ctime>

using namespace tovik;

// Each case names only the printer settings it changes; the rest stay unset on purpose.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif

namespace {

// In milliseconds. The expected "08:05" holds because initTestCase sets the time zone to UTC.
const qint64 kSaleTime = 1797667500000; // 2026-12-19 08:05 UTC

// Waits for the program to end, 20 seconds at most. A failure is logged and whatever output there
// is gets returned, so a missing tool appears as text not found in the calling case, with the
// warning above it.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        qWarning("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The default name is reused, so each call replaces the previous file; a caller has to finish with
// one PDF before writing the next. The file is closed when the function returns, which puts all
// bytes on disk before another program opens it.
QString writeTemp(const QTemporaryDir& dir, const QByteArray& pdf, const QString& name = QStringLiteral("r.pdf"))
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(pdf);
    return path;
}

// pdftotext's layout with runs of blanks folded, one receipt line per text line.
QString pdfText(const QTemporaryDir& dir, const QByteArray& pdf)
{
    // The dash sends the text to standard output. The layout option keeps a label and its amount
    // on one line, which the expected strings rely on. The folding that follows touches blanks and
    // tabs but not line breaks.
    QString t = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), writeTemp(dir, pdf), QStringLiteral("-")});
    t.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
    return t;
}

// A paid cash sale of 420 that matches kTwoItems. A case passes only the fields it changes; an
// invalid QVariant takes a field out altogether, which is different from setting it to zero or
// empty.
Row sale(const QVariantMap& over = {})
{
    Row r{{QStringLiteral("id"), QStringLiteral("s1")},
          {QStringLiteral("invoice_no"), QStringLiteral("261219-A1B-003")},
          {QStringLiteral("updated_at"), kSaleTime},
          {QStringLiteral("cashier"), QStringLiteral("Bilal")},
          {QStringLiteral("subtotal"), 420.0},
          {QStringLiteral("discount"), 0.0},
          {QStringLiteral("tax"), 0.0},
          {QStringLiteral("tax_incl"), 0},
          {QStringLiteral("total"), 420.0},
          {QStringLiteral("paid"), 420.0},
          {QStringLiteral("payment_method"), QStringLiteral("Cash")}};
    for (auto it = over.begin(); it != over.end(); ++it) {
        // A valid value replaces the default or adds a field that is not there, such as tendered;
        // an invalid one removes it.
        if (it.value().isValid())
            r.insert(it.key(), it.value());
        else
            r.remove(it.key());
    }
    return r;
}

Row item(const QString& name, double qty, double price)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("qty"), qty}, {QStringLiteral("price"), price}};
}

// 2 x 150 + 1 x 120 = 420, the subtotal and total that sale() gives by default. Change them
// together.
const Rows kTwoItems{item(QStringLiteral("Sugar 1kg"), 2, 150), item(QStringLiteral("Tea Pack"), 1, 120)};

// Anything but exactly one page gives an invalid size with a width of -1, so the width comparison
// also proves that the receipt was not split.
QSizeF pageSize(const QByteArray& pdf)
{
    LoadedPdf loaded(pdf);
    return loaded.doc().pageCount() == 1 ? loaded.doc().pagePointSize(0) : QSizeF();
}

// First and last rows with ink, and the leftmost and rightmost inked columns, in dots.
struct Ink {
    // Both stay at -1 on a page without ink, which the margin checks then refuse.
    int top = -1, bottom = -1;
};
Ink inkRows(const MonoPage& p)
{
    Ink ink;
    const int bpr = p.bytesPerRow();
    for (int y = 0; y < p.height; ++y) {
        // A row is blank when all its bytes are zero, that is, when the number of zero bytes
        // equals the row's length.
        if (p.bits.mid(qsizetype(y) * bpr, bpr).count('\0') == bpr)
            continue;
        if (ink.top < 0)
            ink.top = y;
        // Overwritten by every inked row, so the last one remains, while top keeps the first.
        ink.bottom = y;
    }
    return ink;
}

} // namespace

class TstReceipt : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempSupportDir> m_support;
    // Declared after the support directory, so it is destroyed before it even if cleanup does not
    // run.
    std::unique_ptr<Session> m_session;
    // Lives as long as the test object and is shared by all cases; the files in it are overwritten
    // from case to case.
    QTemporaryDir m_tmp;

private slots:
    void initTestCase()
    {
        // Setting the variable is not enough, as the C library may have read the zone already;
        // tzset makes it read again. This has to happen before the first receipt is built.
        qputenv("TZ", "UTC");
        tzset();
    }

    void init()
    {
        // The directory comes first and the session second, and cleanup undoes them in reverse.
        // Both are new for every data row, so a setting made in one row does not reach the next.
        m_support = std::make_unique<test::TempSupportDir>();
        m_session = test::loadedSession();
        // Every receipt starts from these two settings; the expected head lines below repeat them
        // word for word.
        m_session->setPref(QStringLiteral("shop_name"), QStringLiteral("Asad General Store"));
        m_session->setPref(QStringLiteral("shop_phone"), QStringLiteral("03001234567"));
    }

    void cleanup()
    {
        m_session.reset();
        m_support.reset();
    }

    // Each row gives settings, changes to the sale, items and a customer, followed by the lines
    // that must appear in this order and the texts that must not appear anywhere.
    void linesInOrder_data()
    {
        QTest::addColumn<QVariantMap>("prefs");
        QTest::addColumn<QVariantMap>("saleOver");
        QTest::addColumn<Rows>("items");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("absent");

        // The common top of a receipt. The date line is kSaleTime written out in UTC.
        const QStringList head{QStringLiteral("Asad General Store"), QStringLiteral("Tel: 03001234567"),
                               QStringLiteral("Invoice 261219-A1B-003"), QStringLiteral("Date 19 Dec 2026 08:05"),
                               QStringLiteral("Cashier Bilal")};
        // Each item takes two lines, the name and then quantity, unit price and amount: 2 x 150.00
        // gives 300.00.
        const QStringList body{QStringLiteral("Sugar 1kg"), QStringLiteral("2 x 150.00 300.00"),
                               QStringLiteral("Tea Pack"), QStringLiteral("1 x 120.00 120.00"),
                               QStringLiteral("Subtotal 420.00")};
        const QString footer = QStringLiteral("Thank you for shopping!");

        // With 500 handed over for 420, the change is 80. The received and returned lines then
        // stand in place of the "Paid" line, which must not be printed as well.
        QTest::newRow("cash sale with change")
            << QVariantMap{} << QVariantMap{{QStringLiteral("tendered"), 500.0}, {QStringLiteral("change"), 80.0}}
            << kTwoItems << QString()
            << head + body
                   + QStringList{QStringLiteral("TOTAL PKR 420.00"), QStringLiteral("Cash received 500.00"),
                                 QStringLiteral("Change returned 80.00"), footer}
            << QStringList{QStringLiteral("Paid ("), QStringLiteral("Balance due"), QStringLiteral("Discount"),
                           QStringLiteral("GST"), QStringLiteral("Customer")};
        // The same sale without the tendered and change fields, so the receipt can only state what
        // was paid and how.
        QTest::newRow("reprint of that sale")
            << QVariantMap{} << QVariantMap{} << kTwoItems << QString()
            << head + body
                   + QStringList{QStringLiteral("TOTAL PKR 420.00"), QStringLiteral("Paid (Cash) 420.00"), footer}
            << QStringList{QStringLiteral("Cash received"), QStringLiteral("Change returned"),
                           QStringLiteral("Balance due")};
        // Change of zero means there is nothing to explain: the plain "Paid" line is used even
        // though the tendered amount is known.
        QTest::newRow("exact cash tendered")
            << QVariantMap{} << QVariantMap{{QStringLiteral("tendered"), 420.0}, {QStringLiteral("change"), 0.0}}
            << kTwoItems << QString() << QStringList{QStringLiteral("Paid (Cash) 420.00")}
            << QStringList{QStringLiteral("Cash received")};
        // 200 paid of 500 leaves a balance of 300. The tendered amount is present here too, but
        // without change it must not bring up the "Cash received" line. The address goes between
        // shop name and phone, the customer before the cashier.
        QTest::newRow("credit sale") << QVariantMap{{QStringLiteral("shop_address"),
                                                     QStringLiteral("12 Mall Road, Lahore")}}
                                     << QVariantMap{{QStringLiteral("subtotal"), 500.0},
                                                    {QStringLiteral("total"), 500.0},
                                                    {QStringLiteral("paid"), 200.0},
                                                    {QStringLiteral("tendered"), 200.0},
                                                    {QStringLiteral("change"), 0.0}}
                                     << Rows{item(QStringLiteral("Rice 5kg"), 1, 500)}
                                     << QStringLiteral("Kamran Traders")
                                     << QStringList{QStringLiteral("Asad General Store"),
                                                    QStringLiteral("12 Mall Road, Lahore"),
                                                    QStringLiteral("Tel: 03001234567"),
                                                    QStringLiteral("Invoice 261219-A1B-003"),
                                                    QStringLiteral("Customer Kamran Traders"),
                                                    QStringLiteral("Cashier Bilal"),
                                                    QStringLiteral("Rice 5kg"),
                                                    QStringLiteral("1 x 500.00 500.00"),
                                                    QStringLiteral("TOTAL PKR 500.00"),
                                                    QStringLiteral("Paid (Cash) 200.00"),
                                                    QStringLiteral("Balance due 300.00"),
                                                    footer}
                                     << QStringList{QStringLiteral("Cash received")};
        // The tax is already inside the price, so the total stays at 117 and the 17 is shown for
        // information. The invalid cashier value removes that field, and the line has to disappear
        // with it.
        QTest::newRow("tax included")
            << QVariantMap{}
            << QVariantMap{{QStringLiteral("subtotal"), 117.0}, {QStringLiteral("tax"), 17.0},
                           {QStringLiteral("tax_incl"), 1},     {QStringLiteral("total"), 117.0},
                           {QStringLiteral("paid"), 117.0},     {QStringLiteral("cashier"), QVariant()}}
            << Rows{item(QStringLiteral("Shampoo"), 1, 117)} << QString()
            << QStringList{QStringLiteral("Subtotal 117.00"), QStringLiteral("GST (included) 17.00"),
                           QStringLiteral("TOTAL PKR 117.00"), QStringLiteral("Paid (Cash) 117.00")}
            << QStringList{QStringLiteral("Cashier"), QStringLiteral("Discount")};
        // Here the tax is added: 200 - 20 + 9 = 189. The tax name, currency and footer come from
        // the settings, and the built-in footer must give way to the shop's own.
        QTest::newRow("tax added, bill discount, own names")
            << QVariantMap{{QStringLiteral("tax_name"), QStringLiteral("VAT")},
                           {QStringLiteral("currency"), QStringLiteral("Rs")},
                           {QStringLiteral("receipt_footer"), QStringLiteral("Come again")}}
            << QVariantMap{{QStringLiteral("subtotal"), 200.0},
                           {QStringLiteral("discount"), 20.0},
                           {QStringLiteral("tax"), 9.0},
                           {QStringLiteral("total"), 189.0},
                           {QStringLiteral("paid"), 189.0},
                           {QStringLiteral("payment_method"), QStringLiteral("Card")}}
            << Rows{item(QStringLiteral("Soap"), 1, 100), item(QStringLiteral("Biscuits"), 1, 100)} << QString()
            << QStringList{QStringLiteral("Subtotal 200.00"),    QStringLiteral("Discount -20.00"),
                           QStringLiteral("VAT 9.00"),           QStringLiteral("TOTAL Rs 189.00"),
                           QStringLiteral("Paid (Card) 189.00"), QStringLiteral("Come again")}
            << QStringList{QStringLiteral("(included)"), QStringLiteral("Thank you")};
        // The discounted unit price is printed as it is, with no discount line expected: 3 x 11.50
        // = 34.50. A quantity with a fraction gets three decimals, and large amounts get a
        // thousands separator, as in 1.250 x 1,200.00.
        QTest::newRow("line discount in the unit price")
            << QVariantMap{}
            << QVariantMap{{QStringLiteral("subtotal"), 34.5},
                           {QStringLiteral("total"), 34.5},
                           {QStringLiteral("paid"), 34.5}}
            << Rows{item(QStringLiteral("Pens"), 3, 11.5), item(QStringLiteral("Rope"), 1.25, 1200)} << QString()
            << QStringList{QStringLiteral("Pens"), QStringLiteral("3 x 11.50 34.50"), QStringLiteral("Rope"),
                           QStringLiteral("1.250 x 1,200.00 1,500.00")}
            << QStringList{};
    }
    void linesInOrder()
    {
        QFETCH(QVariantMap, prefs);
        QFETCH(QVariantMap, saleOver);
        QFETCH(Rows, items);
        QFETCH(QString, customer);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, absent);
        for (auto it = prefs.begin(); it != prefs.end(); ++it)
            m_session->setPref(it.key(), it.value());
        // A null string in the table stands for a sale without a customer and is passed on as no
        // value at all.
        const std::optional<QString> cust = customer.isNull() ? std::nullopt : std::optional<QString>(customer);
        const QString text = pdfText(m_tmp, buildReceipt(*m_session, sale(saleOver), items, cust));
        qsizetype at = 0;
        for (const QString& line : expected) {
            // The search starts after the previous hit, so a line that exists but stands too early
            // is reported as missing. Lines in between that are not listed are allowed, which lets
            // a row name only what matters to it.
            const qsizetype found = text.indexOf(line, at);
            QVERIFY2(found >= 0, qPrintable(QStringLiteral("\"%1\" not found in order in:\n%2").arg(line, text)));
            at = found + line.size();
        }
        for (const QString& line : absent)
            QVERIFY2(!text.contains(line), qPrintable(QStringLiteral("unexpected \"%1\" in:\n%2").arg(line, text)));
    }

    // The 58 setting gives a page of 57 mm, 57 x 72 / 25.4 = 161.5748 points, and 80 gives
    // 226.7717. A value of 0 and a printer never set both fall back to the wide paper.
    void pageWidthFollowsPaper_data()
    {
        QTest::addColumn<int>("paperMm");
        QTest::addColumn<double>("widthPt");
        QTest::newRow("unset") << -1 << 226.7717;
        QTest::newRow("58") << 58 << 161.5748;
        QTest::newRow("80") << 80 << 226.7717;
        QTest::newRow("0") << 0 << 226.7717;
    }
    void pageWidthFollowsPaper()
    {
        QFETCH(int, paperMm);
        QFETCH(double, widthPt);
        // The row with -1 leaves the session without a printer choice, which is not the same as
        // choosing a width of 0.
        if (paperMm >= 0)
            m_session->setPrinter(PrinterChoice{.paperMm = paperMm});
        // The full-precision widths are computed again here because the table's four decimals are
        // too coarse for this comparison. The finished page below gets a tolerance of 0.01 point.
        QCOMPARE(paperFormat(*m_session).widthPt, widthPt > 200 ? 80 * 72 / 25.4 : 57 * 72 / 25.4);
        const QSizeF size = pageSize(buildReceipt(*m_session, sale(), kTwoItems));
        QVERIFY2(qAbs(size.width() - widthPt) < 0.01, qPrintable(QString::number(size.width())));
    }

    // The page must grow with its content. Rows cover a short and a long receipt, and names that
    // wrap in Latin and in Urdu, where a wrong height estimate would cut off text or leave empty
    // paper.
    void pageAsLongAsContent_data()
    {
        QTest::addColumn<int>("paperMm");
        QTest::addColumn<int>("itemCount");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("one item") << 80 << 1 << QString();
        QTest::newRow("thirty items") << 80 << 30 << QString();
        QTest::newRow("long names wrap on 57 mm")
            << 58 << 4 << QStringLiteral(" extra large family pack with a name that needs three lines on the roll");
        QTest::newRow("long Urdu names wrap")
            << 58 << 3 << QStringLiteral(" بڑا خاندانی پیک جس کا نام کئی سطروں میں آتا ہے اور ختم نہیں ہوتا");
    }
    void pageAsLongAsContent()
    {
        QFETCH(int, paperMm);
        QFETCH(int, itemCount);
        QFETCH(QString, suffix);
        m_session->setPrinter(PrinterChoice{.paperMm = paperMm});
        // The address gets the long ending too, so wrapping is tested in the head of the receipt
        // as well as in the items.
        m_session->setPref(QStringLiteral("shop_address"), QString(QStringLiteral("Shop 4, Main Bazaar") + suffix));
        Rows items;
        for (int i = 0; i < itemCount; ++i)
            items << item(QStringLiteral("Item %1").arg(i + 1) + suffix, 1, 10);
        const QByteArray pdf = buildReceipt(*m_session, sale(), items);
        // At 288 dots per inch a point is exactly 4 dots, so ink starting in row 36 means a margin
        // of 9 points. If the PDF gives no page, value(0) returns an empty one and the margin
        // checks fail.
        const MonoPage page = rasterMono(pdf, 288).value(0); // 4 dots per point
        const Ink ink = inkRows(page);
        // The bottom margin counts the blank rows below the last inked one, hence the extra minus
        // 1.
        const double topPt = ink.top / 4.0, bottomPt = (page.height - 1 - ink.bottom) / 4.0;
        // 8 pt margins, plus the blank part of the first and last text lines.
        QVERIFY2(topPt >= 8 && topPt < 13, qPrintable(QString::number(topPt)));
        // Both limits matter: too small means the content runs into the edge, too large means the
        // roll feeds wasted paper.
        QVERIFY2(bottomPt >= 8 && bottomPt < 13, qPrintable(QString::number(bottomPt)));
        const QString text = pdfText(m_tmp, pdf);
        QVERIFY(text.contains(QStringLiteral("Thank you for shopping!")));
        qsizetype at = 0;
        // Runs for the rows without a suffix, since a longer name does not end right after its
        // number. The line break in the search keeps "Item 1" from being found inside "Item 10".
        for (int i = 0; i < itemCount && suffix.isEmpty(); ++i) {
            at = text.indexOf(QStringLiteral("Item %1\n").arg(i + 1), at);
            QVERIFY2(at >= 0, qPrintable(QStringLiteral("Item %1").arg(i + 1)));
        }
    }

    void urduTextsAreImages()
    {
        const QString shop = QStringLiteral("اسد جنرل سٹور");
        const QString sugar = QStringLiteral("چینی");
        m_session->setPref(QStringLiteral("shop_name"), shop);
        m_session->setPref(QStringLiteral("shop_address"),
                           QStringLiteral("دکان نمبر ۴، مین بازار، انارکلی، لاہور، پنجاب، پاکستان"));
        // The narrow paper, with an address long enough to need more than a short line.
        m_session->setPrinter(PrinterChoice{.paperMm = 58});
        const QByteArray pdf =
            buildReceipt(*m_session, sale(), {item(sugar, 2, 150), item(QStringLiteral("Tea Pack"), 1, 120)},
                         QStringLiteral("کامران"));
        // For a person to look at: right to left, joined letters.
        const QString out = QStringLiteral(TOVIK_BINARY_DIR "/test-output");
        // The picture is written before the checks, so it is there to look at even when one of
        // them fails.
        QDir().mkpath(out);
        LoadedPdf loaded(pdf);
        loaded.doc()
            .render(0, (loaded.doc().pagePointSize(0) * 4).toSize())
            .save(out + QStringLiteral("/receipt_urdu.png"));

        const QString text = pdfText(m_tmp, pdf);
        // Latin text and amounts must remain real text in the PDF, while the Urdu strings checked
        // below must not be found in it.
        QVERIFY(text.contains(QStringLiteral("Tea Pack")));
        QVERIFY(text.contains(QStringLiteral("2 x 150.00 300.00")));
        QVERIFY(!text.contains(shop));
        QVERIFY(!text.contains(sugar));
        // shop name, address, customer and one item name; each picture has its transparency mask
        const QString images = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), writeTemp(m_tmp, pdf)});
        // The tool prints two heading lines, which are skipped, and names the kind of each picture
        // in its third column.
        QStringList types;
        for (const QString& line : images.split(u'\n', Qt::SkipEmptyParts).mid(2))
            types << line.split(u' ', Qt::SkipEmptyParts).value(2);
        // Four pictures for four Urdu texts. The long address counts once, and "Tea Pack" must not
        // have become a picture.
        QCOMPARE(types.count(QStringLiteral("image")), 4);
        QCOMPARE(types.count(QStringLiteral("smask")), 4);

        // The shop name is centred at the top.
        const MonoPage page = rasterMono(pdf, 288).value(0);
        const int bpr = page.bytesPerRow();
        // Start values beyond either edge, so the first inked dot replaces both. On a blank strip
        // right stays at -1 and the check below fails.
        int left = page.width, right = -1;
        // Starts under the top margin, 8 points x 4 dots = row 32, and covers 13 points, where the
        // shop name stands.
        for (int y = 32; y < 32 + 13 * 4; ++y)
            for (int x = 0; x < page.width; ++x)
                if (uchar(page.bits[y * bpr + x / 8]) & (0x80 >> (x % 8))) {
                    left = qMin(left, x);
                    right = qMax(right, x);
                }
        QVERIFY(right > left);
        // Compares the blank space left and right of the ink. The 8 dots allowed are 2 points,
        // that is, 1 point off centre.
        QVERIFY2(qAbs(left - (page.width - 1 - right)) <= 8, qPrintable(QStringLiteral("%1 %2").arg(left).arg(right)));
    }

    // The same sale prints the same receipt on every till, whatever its display language.
    void labelsDoNotFollowTheDisplayLanguage()
    {
        m_session->setPref(QStringLiteral("tax_rate"), QStringLiteral("17"));
        // 420 - 20 = 400 with the tax included, of which 300 is paid. This brings the discount,
        // tax, paid and balance labels into one receipt, so all of them are compared.
        const Row s = sale({{QStringLiteral("discount"), 20.0},
                            {QStringLiteral("tax"), 17.0},
                            {QStringLiteral("tax_incl"), 1},
                            {QStringLiteral("total"), 400.0},
                            {QStringLiteral("paid"), 300.0},
                            {QStringLiteral("tendered"), 300.0},
                            {QStringLiteral("change"), 0.0}});
        const QString english = pdfText(m_tmp, buildReceipt(*m_session, s, kTwoItems, QStringLiteral("Kamran")));
        setCurrentLanguage(QStringLiteral("ur"));
        const QString urdu = pdfText(m_tmp, buildReceipt(*m_session, s, kTwoItems, QStringLiteral("Kamran")));
        // Set back before the first check, because a failed comparison leaves the function and
        // would carry Urdu into the next case.
        setCurrentLanguage(QStringLiteral("en"));
        QCOMPARE(urdu, english);
        // Two empty texts would also be equal, so the English labels must really be there.
        for (const char* label : {"Invoice", "Date", "Customer Kamran", "Cashier Bilal", "Subtotal 420.00",
                                  "Discount -20.00", "GST (included) 17.00", "Paid (Cash) 300.00", "Balance due"})
            QVERIFY2(english.contains(QLatin1String(label)), label);
    }

    // A long value wraps under its own column; the label beside it keeps every letter.
    void longValueLeavesTheLabelWhole_data()
    {
        QTest::addColumn<int>("paperMm");
        QTest::addColumn<QString>("name");
        QTest::newRow("58 mm, 40 letters") << 58 << QStringLiteral("Muhammad Abdullah Khan Niazi Traders Ltd");
        QTest::newRow("80 mm, 40 letters") << 80 << QStringLiteral("Muhammad Abdullah Khan Niazi Traders Ltd");
        // A word without blanks offers no place to wrap and has to be broken inside.
        QTest::newRow("58 mm, one long word") << 58 << QStringLiteral("AbdulRehmanTradingCompanyGujranwalaCantt");
    }
    void longValueLeavesTheLabelWhole()
    {
        QFETCH(int, paperMm);
        QFETCH(QString, name);
        // Guards the table: the row names promise 40 letters, and a shortened name might no longer
        // wrap.
        QCOMPARE(name.size(), 40);
        m_session->setPrinter(PrinterChoice{.paperMm = paperMm});
        // Chosen so that the page is exactly 384 or 576 dots wide, which gives about 171 and 183
        // dots per inch.
        const double dpi = paperMm == 58 ? 384 / (161.5748 / 72) : 576 / (226.7717 / 72);
        // The label's ink, found through the word's box on the page, against a short name's.
        auto labelInk = [&](const QString& customer, QString* text) {
            const QByteArray pdf = buildReceipt(*m_session, sale(), kTwoItems, customer);
            *text = pdfText(m_tmp, pdf);
            // With this option the tool lists every word with its box, in points from the top left
            // corner of the page.
            const QString html =
                run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), writeTemp(m_tmp, pdf), QStringLiteral("-")});
            const auto m = QRegularExpression(QStringLiteral("xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\""
                                                             " yMax=\"([\\d.]+)\">Customer<"))
                               .match(html);
            // When the word is not found as a whole, -1 is returned. The short name then fails the
            // check for ink above zero, the long one the comparison of amounts.
            if (!m.hasMatch())
                return -1;
            const double s = dpi / 72;
            // Converts points to dots. One dot is added on the left and right, because rounding
            // down could otherwise cut off the edge of a letter.
            const QRect box(QPoint(int(m.captured(1).toDouble() * s) - 1, int(m.captured(2).toDouble() * s)),
                            QPoint(int(m.captured(3).toDouble() * s) + 1, int(m.captured(4).toDouble() * s)));
            const MonoPage page = rasterMono(pdf, dpi).value(0);
            const int bpr = page.bytesPerRow();
            int count = 0;
            // A QRect made from two corners includes both, hence the <= on the last row and
            // column. The other limits keep the box inside the page when it touches the edge.
            for (int y = box.top(); y <= box.bottom() && y < page.height; ++y)
                for (int x = qMax(0, box.left()); x <= box.right() && x < page.width; ++x)
                    count += (uchar(page.bits[qsizetype(y) * bpr + x / 8]) & (0x80 >> (x % 8))) ? 1 : 0;
            return count;
        };
        QString shortText, longText;
        // A one-letter name cannot reach the label, so its ink serves as the measure for the long
        // name.
        const int whole = labelInk(QStringLiteral("A"), &shortText);
        const int beside = labelInk(name, &longText);
        QVERIFY(whole > 0);
        // A twentieth of the ink may differ: with 400 dots, up to 20. A covered or clipped letter
        // would take away more, and ink from the value running into the label would add to it.
        QVERIFY2(qAbs(beside - whole) <= whole / 20, qPrintable(QStringLiteral("%1 of %2").arg(beside).arg(whole)));
        // Every letter of the name is printed, in the value's column.
        QString letters = longText;
        // A wrapped name is spread over several lines; without blanks and breaks its parts join up
        // again. If other text stands between them, finding the first two words side by side is
        // accepted instead.
        letters.remove(QRegularExpression(QStringLiteral("\\s")));
        QVERIFY2(letters.contains(QString(name).remove(u' ')) || longText.contains(name.section(u' ', 0, 1)),
                 qPrintable(longText));
    }

    // Calls the helper directly with Urdu text for which no picture was made. It must still return
    // the text, marked right to left, rather than an empty piece.
    void unpreparedUrduFallsBackToText()
    {
        const ReceiptPiece p = _t(QStringLiteral("روپے"), ReceiptStyle::Normal, 123.0);
        QVERIFY(!p.image);
        QVERIFY(p.rtl);
        QCOMPARE(p.text, QStringLiteral("روپے"));
        // The direction follows from the text itself, as style and number are the same as above.
        QVERIFY(!_t(QStringLiteral("PKR"), ReceiptStyle::Normal, 123.0).rtl);
    }

    void fontsEmbedded()
    {
        const QString fonts =
            run(QStringLiteral("pdffonts"), {writeTemp(m_tmp, buildReceipt(*m_session, sale(), kTwoItems))});
        // Drops the two heading lines of the tool's table.
        const QStringList rows = fonts.split(u'\n', Qt::SkipEmptyParts).mid(2);
        // Also makes sure that there is at least one font, as the loop below would pass on an
        // empty list.
        QVERIFY2(fonts.contains(QStringLiteral("NotoSans")), qPrintable(fonts));
        // The "embedded" column is counted from the end of the row, where it is followed by two
        // more yes/no columns and the two object numbers. Counting from the front would not work,
        // because the font type can consist of several words.
        for (const QString& row : rows)
            QVERIFY2(row.split(u' ', Qt::SkipEmptyParts).value(row.split(u' ', Qt::SkipEmptyParts).size() - 5)
                         == QStringLiteral("yes"),
                     qPrintable(fonts));
    }
};

// A GUI application is needed for fonts and for rendering the Urdu texts as pictures.
QTEST_MAIN(TstReceipt)
#include "tst_receipt.moc"
