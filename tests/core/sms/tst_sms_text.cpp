// Message texts and their segment count.
#include "core/sms_text/sms_text.h"

#include <QtTest>

using namespace tovik;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }
const QString urdu = s("\u0628");
const QString emoji = s("\U0001F600");

} // namespace

class SmsTextTest : public QObject {
    Q_OBJECT

private slots:
    // The rows pin both sides of each limit. Plain text fits 160 characters in one message and 153
    // per part once split, so 306 = 2 x 153 gives 2 and 307 gives 3. One character outside the
    // plain range lowers this to 70 and 67, so 134 gives 2 and 135 gives 3.
    void parts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("parts");
        QTest::newRow("empty") << QString() << 1;
        QTest::newRow("160 plain") << QString(160, u'a') << 1;
        QTest::newRow("161 plain") << QString(161, u'a') << 2;
        QTest::newRow("306 plain") << QString(306, u'a') << 2;
        QTest::newRow("307 plain") << QString(307, u'a') << 3;
        QTest::newRow("70 with one Urdu letter") << QString(69, u'a') + urdu << 1;
        QTest::newRow("71 with one Urdu letter") << QString(70, u'a') + urdu << 2;
        QTest::newRow("134 Urdu") << QString(134, urdu.at(0)) << 2;
        QTest::newRow("135 Urdu") << QString(135, urdu.at(0)) << 3;
        // Counted as Unicode, 161 characters would need 3 parts at 67 each; the expected 2 shows
        // that code 127 still counts as plain.
        QTest::newRow("code 127 is plain") << QString(161, QChar(127)) << 2;
        QTest::newRow("e acute makes it Unicode") << QString(70, u'a') + s("\u00e9") << 2;
        // An emoji is two UTF-16 units but one character.
        QTest::newRow("70 characters with emoji") << QString(68, u'a') + emoji + emoji << 1;
        // This is 71 characters, one over the limit. The row above has 70 characters in 72 UTF-16
        // units, so counting units would give 2 there instead of 1.
        QTest::newRow("71 characters with emoji") << QString(69, u'a') + emoji + emoji << 2;
    }

    void parts()
    {
        QFETCH(QString, text);
        QFETCH(int, parts);
        QCOMPARE(smsParts(text), parts);
    }

    void numbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("grouped, one decimal") << 1234.5 << s("1,234.5");
        QTest::newRow("whole") << 1200.0 << s("1,200");
        // 0.125 is exact in binary and so a true tie: it must go up to 0.13, where rounding half
        // to even would give 0.12.
        QTest::newRow("rounded to two") << 0.125 << s("0.13");
        QTest::newRow("millions") << 1234567.891 << s("1,234,567.89");
        // Rounding gives 10.00, and the zeros after the point are then dropped.
        QTest::newRow("rounds up to whole") << 9.999 << s("10");
    }

    void numbers()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(smsNumber(value), text);
    }

    void reminder_data()
    {
        QTest::addColumn<int>("bills");
        QTest::addColumn<QString>("text");
        // Without bills the whole "Credit bills" sentence is left out, not printed empty.
        QTest::newRow("no bills") << 0
                                  << s("Dear Ali, your unpaid balance at Ali Store is PKR 1,500. Please pay at your "
                                       "earliest. Thank you.");
        QTest::newRow("four bills")
            << 4
            << s("Dear Ali, your unpaid balance at Ali Store is PKR 1,500. Credit bills: B1 (5 Jan) 100, B2 (4 Jan) "
                 "200.5, B3 (3 Jan) 300 and 1 more. Please pay at your earliest. Thank you.");
    }

    void reminder()
    {
        QFETCH(int, bills);
        QFETCH(QString, text);
        QList<CreditBill> list;
        // Bill i is dated 6 - i January, so i = 1 gives 5 Jan and i = 4 gives 2 Jan. The fourth
        // bill is only counted, as "and 1 more".
        for (int i = 1; i <= bills; ++i)
            list.append({QDateTime(QDate(2026, 1, 6 - i), QTime(9, 0)), i == 2 ? 200.5 : i * 100.0,
                         QStringLiteral("B%1").arg(i)});
        // The balance of 1500 is passed separately and differs from the four bills' sum of 1000.5,
        // so the text must print the balance it is given.
        QCOMPARE(creditReminderText(list, s("PKR"), s("Ali"), s("Ali Store"), 1500), text);
    }

    void order()
    {
        const QString text =
            supplierOrderText({{s("Sugar"), 2.5, s("kg")}, {s("Tea"), 1200, s("pcs")}}, s("Ali Store"), s("Bilal"));
        const QStringList lines = text.split(u'\n');
        // Comparing the whole list also rules out a trailing newline, which would add an empty
        // last entry.
        QCOMPARE(lines, QStringList({s("Hello Bilal, order request from Ali Store:"), s("1. Sugar - 2.5 kg"),
                                     s("2. Tea - 1,200 pcs"), s("Please confirm and deliver. Thank you.")}));
    }
};

QTEST_GUILESS_MAIN(SmsTextTest)
#include "tst_sms_text.moc"
