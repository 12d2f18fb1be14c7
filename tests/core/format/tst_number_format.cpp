/*
 * Pins down how amounts and quantities are written, how typed numbers are read back, and which
 * colour a name gets. Each check is a table of rows from a _data slot, which QTest feeds one by
 * one to the slot of the same name. Money always shows two decimals with grouping, while
 * quantities show none or three and are not grouped. Unusable input gives zero rather than an
 * error.
 */
#include "core/format/avatar_color.h"
#include "core/format/number_format.h"

#include <QtTest>

using namespace tovik;

// The slots share their names with the functions they test, so the calls need the tovik:: prefix;
// without it the slot itself would be found.
class NumberFormatTest : public QObject {
    Q_OBJECT

private slots:
    void money_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("grouped, cut to cents") << 1234567.891 << QStringLiteral("1,234,567.89");
        QTest::newRow("one thousand") << 1234.5 << QStringLiteral("1,234.50");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0.00");
        QTest::newRow("negative whole") << -3.0 << QStringLiteral("-3.00");
        QTest::newRow("half a cent rounds up") << 0.005 << QStringLiteral("0.01");
        QTest::newRow("negative half rounds away") << -0.005 << QStringLiteral("-0.01");
        // The sign must go when the rounded amount is zero; "-0.00" would fail here.
        QTest::newRow("tiny negative is zero") << -0.001 << QStringLiteral("0.00");
        QTest::newRow("two and a half") << 2.5 << QStringLiteral("2.50");
        QTest::newRow("four decimals") << 0.1234 << QStringLiteral("0.12");
        // Rounding comes before grouping: 999.999 becomes 1000.00, which then needs a comma.
        QTest::newRow("just below a thousand") << 999.999 << QStringLiteral("1,000.00");
        QTest::newRow("negative grouped") << -1234567.0 << QStringLiteral("-1,234,567.00");
        QTest::newRow("not a number") << std::nan("") << QStringLiteral("0.00");
    }
    void money()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(tovik::money(amount), text);
    }

    void qtyText_data()
    {
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 3.0 << QStringLiteral("3");
        QTest::newRow("twelve") << 12.0 << QStringLiteral("12");
        QTest::newRow("negative whole") << -3.0 << QStringLiteral("-3");
        // A quantity that is not whole is padded to three decimals, so 2.5 reads 2.500.
        QTest::newRow("half") << 2.5 << QStringLiteral("2.500");
        QTest::newRow("eighth") << 0.125 << QStringLiteral("0.125");
        QTest::newRow("four decimals") << 0.1234 << QStringLiteral("0.123");
        QTest::newRow("big with decimals") << 1234567.891 << QStringLiteral("1234567.891");
        // Negative zero counts as whole and must lose its sign.
        QTest::newRow("negative zero") << -0.0 << QStringLiteral("0");
    }
    void qtyText()
    {
        QFETCH(double, qty);
        QFETCH(QString, text);
        QCOMPARE(tovik::qtyText(qty), text);
    }

    void parseNum_data()
    {
        QTest::addColumn<QString>("text");
        // Tells a missing value from an empty text; when it is true the text column is ignored.
        QTest::addColumn<bool>("none");
        QTest::addColumn<double>("value");
        QTest::newRow("grouped decimal") << QStringLiteral("1,250.50") << false << 1250.5;
        QTest::newRow("blanks around") << QStringLiteral("  12 ") << false << 12.0;
        QTest::newRow("thousand") << QStringLiteral("1,000") << false << 1000.0;
        QTest::newRow("negative") << QStringLiteral("-3.5") << false << -3.5;
        // The whole text must be one number: the valid start "1.2" is not used.
        QTest::newRow("two points") << QStringLiteral("1.2.3") << false << 0.0;
        QTest::newRow("empty") << QString() << false << 0.0;
        QTest::newRow("none") << QString() << true << 0.0;
        QTest::newRow("letters") << QStringLiteral("abc") << false << 0.0;
        QTest::newRow("trailing letters") << QStringLiteral("12kg") << false << 0.0;
        QTest::newRow("infinity") << QStringLiteral("inf") << false << 0.0;
        // Beyond the largest double, about 1.8e308, so the value would overflow to infinity; the
        // result must stay finite.
        QTest::newRow("exponent") << QStringLiteral("1e400") << false << 0.0;
        QTest::newRow("point only") << QStringLiteral(".") << false << 0.0;
        QTest::newRow("big") << QStringLiteral("1234567.891") << false << 1234567.891;
        QTest::newRow("leading point") << QStringLiteral(".5") << false << 0.5;
    }
    void parseNum()
    {
        QFETCH(QString, text);
        QFETCH(bool, none);
        QFETCH(double, value);
        // QCOMPARE allows doubles a tiny relative difference, but against an expected 0.0 that
        // leaves no slack.
        QCOMPARE(tovik::parseNum(none ? std::nullopt : std::optional<QString>(text)), value);
    }

    void colorFor_data()
    {
        QTest::addColumn<QString>("name");
        // Must stay uint, the type of QRgb, because QFETCH requires the exact column type.
        QTest::addColumn<uint>("argb");
        // An empty name sums to 0, so it takes the colour for remainder 0.
        QTest::newRow("empty name") << QString() << 0xFF6366F1u;
        QTest::newRow("A is 65, remainder 1") << QStringLiteral("A") << 0xFF22C55Eu;
        // 65 + 66 = 131 = 16 * 8 + 3.
        QTest::newRow("AB is 131, remainder 3") << QStringLiteral("AB") << 0xFFEC4899u;
        // U+0627 (1575) % 8 == 7: code units, not bytes, are summed.
        QTest::newRow("urdu alif") << QString(QChar(0x0627)) << 0xFFEF4444u;
    }
    void colorFor()
    {
        QFETCH(QString, name);
        QFETCH(uint, argb);
        QCOMPARE(tovik::colorFor(name).rgba(), argb);
    }
};

QTEST_GUILESS_MAIN(NumberFormatTest)
#include "tst_number_format.moc"
