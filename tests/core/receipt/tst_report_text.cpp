// The pure parts of the reports: period bounds, compact numbers, and the CSV summary of a
// worked period on a real store file.
#include "core/db/store_fixture.h"
#include "core/format/compact_number.h"
#include "core/receipt/report_csv.h"
#include "core/receipt/report_period.h"

#include <ctime>

using namespace tovik;
using namespace tovik::test;

namespace {

// Runs the rest of a test in another time zone, as if the till's clock had been set there.
struct InZone {
    // Read by the member initialiser, so it holds the earlier value before the constructor body
    // overwrites TZ.
    QByteArray old = qgetenv("TZ");
    explicit InZone(const QByteArray& zone)
    {
        // Setting the variable is not enough: tzset() makes the C library read TZ again, and
        // local-time conversion follows from that.
        qputenv("TZ", zone);
        tzset();
    }
    ~InZone()
    {
        // qgetenv() gives an empty array for an unset variable. Putting an empty TZ back would
        // mean UTC on a POSIX system instead of the machine's own zone, so the variable is
        // removed.
        if (old.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", old);
        tzset();
    }
};

// Uses the zone in force at the moment of the call, so expected values match only while the test's
// InZone is alive. Milliseconds are kept because a period ends at .999.
QString local(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(Qt::ISODateWithMs); }

} // namespace

// Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
// row, so a new case needs only a new row.
class TestReportText : public QObject {
    Q_OBJECT

private slots:
    // The moment is given in UTC and the expected bounds in the row's own zone, so a row fails if
    // the day is taken from the UTC date.
    void periodBounds_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("nowUtc");
        QTest::addColumn<int>("period");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        // The periods travel through the table as int; periodBounds() casts them back to the enum.
        const int today = int(ReportPeriod::Today), yesterday = int(ReportPeriod::Yesterday),
                  week = int(ReportPeriod::Week), month = int(ReportPeriod::Month), year = int(ReportPeriod::Year);
        const QByteArray pk = "Asia/Karachi", uk = "Europe/London";
        // Karachi is UTC+5 all year.
        QTest::newRow("first millisecond of the day")
            << pk << "2026-12-18T19:00:00.000Z" << today << "2026-12-19T00:00:00.000"
            << "2026-12-19T23:59:59.999";
        // One millisecond earlier than the row above: 18:59:59.999 UTC is 23:59:59.999 in Karachi,
        // so today is still the 18th.
        QTest::newRow("last millisecond of the day")
            << pk << "2026-12-18T18:59:59.999Z" << today << "2026-12-18T00:00:00.000"
            << "2026-12-18T23:59:59.999";
        // Here it is 00:00:30 on 1 January 2027 in Karachi, so yesterday lies in the old year.
        QTest::newRow("yesterday just after new year")
            << pk << "2026-12-31T19:00:30.000Z" << yesterday << "2026-12-31T00:00:00.000"
            << "2026-12-31T23:59:59.999";
        // The week is seven calendar days counting today: 26 to 31 December is six, and 1 January
        // makes seven.
        QTest::newRow("7 days across the year end")
            << pk << "2026-12-31T19:00:30.000Z" << week << "2026-12-26T00:00:00.000"
            << "2027-01-01T23:59:59.999";
        // A month runs from its first day to the end of today, not to the end of the month.
        QTest::newRow("this month on its first day")
            << pk << "2027-01-01T05:00:00.000Z" << month << "2027-01-01T00:00:00.000"
            << "2027-01-01T23:59:59.999";
        QTest::newRow("this month on its last day")
            << pk << "2026-03-31T03:00:00.000Z" << month << "2026-03-01T00:00:00.000"
            << "2026-03-31T23:59:59.999";
        QTest::newRow("this year at its last minute")
            << pk << "2026-12-31T18:59:00.000Z" << year << "2026-01-01T00:00:00.000"
            << "2026-12-31T23:59:59.999";
        // 20:00 UTC is 01:00 on 2 March in Karachi. Six days back, counting 29 February, is 25
        // February.
        QTest::newRow("7 days over a leap day") << pk << "2024-03-01T20:00:00.000Z" << week << "2024-02-25T00:00:00.000"
                                                << "2024-03-02T23:59:59.999";
        // The same moment, after the till's clock moved from Karachi to London: still the 18th there.
        QTest::newRow("time zone changed") << uk << "2026-12-18T19:00:00.000Z" << today << "2026-12-18T00:00:00.000"
                                           << "2026-12-18T23:59:59.999";
        // 29 March 2026 is 23 hours long in London: 24 hours before 00:30 on the 30th is the 28th,
        // yet yesterday is the 29th.
        QTest::newRow("yesterday was a short day")
            << uk << "2026-03-29T23:30:00.000Z" << yesterday << "2026-03-29T00:00:00.000"
            << "2026-03-29T23:59:59.999";
        QTest::newRow("7 days over a short day")
            << uk << "2026-04-04T23:30:00.000Z" << week << "2026-03-30T00:00:00.000"
            << "2026-04-05T23:59:59.999";
        // Midnight at the start of this day is still summer time, so adding 24 hours would reach
        // only 23:00 on the 25th. The end must come from the calendar.
        QTest::newRow("a 25-hour today") << uk << "2026-10-25T22:30:00.000Z" << today << "2026-10-25T00:00:00.000"
                                         << "2026-10-25T23:59:59.999";
    }
    void periodBounds()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, nowUtc);
        QFETCH(int, period);
        QFETCH(QString, start);
        QFETCH(QString, end);
        // Must come before the bounds are computed and stay alive through local(). The destructor
        // restores TZ even when a failed QCOMPARE returns early.
        InZone z(zone);
        // The trailing Z makes the text parse as UTC, whatever zone was just set.
        const qint64 now = QDateTime::fromString(nowUtc, Qt::ISODateWithMs).toMSecsSinceEpoch();
        // The tovik:: prefix is needed because this slot has the same name and hides the free
        // function inside the class.
        const PeriodBounds b = tovik::periodBounds(ReportPeriod(period), now);
        QCOMPARE(local(b.start), start);
        QCOMPARE(local(b.end), end);
        // Yesterday is over before now, so it is the one period here that cannot contain it.
        if (ReportPeriod(period) != ReportPeriod::Yesterday)
            QVERIFY(b.start <= now && now <= b.end);
    }

    void customPeriod()
    {
        InZone z("Asia/Karachi");
        // The later date is passed first on purpose: bounds and label must both come out in
        // calendar order.
        const PeriodBounds b = customBounds(QDate(2026, 12, 15), QDate(2026, 12, 1));
        QCOMPARE(local(b.start), QStringLiteral("2026-12-01T00:00:00.000"));
        QCOMPARE(local(b.end), QStringLiteral("2026-12-15T23:59:59.999"));
        QCOMPARE(customLabel(QDate(2026, 12, 15), QDate(2026, 12, 1)), QStringLiteral("2026-12-01 to 2026-12-15"));
    }

    void compactNumbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("urdu");
        QTest::addColumn<QString>("text");
        // Figure and unit are joined by a no-break space, so a line cannot wrap between them; an
        // ordinary space would fail the comparison.
        const auto ur = [](const QString& n, const QString& unit) -> QString { return n + QChar(0x00a0) + unit; };
        QTest::newRow("zero") << 0.0 << false << "0";
        QTest::newRow("below one") << 0.5 << false << "0.5";
        QTest::newRow("two digits of a small value") << 0.125 << false << "0.13";
        QTest::newRow("a single figure keeps one decimal") << 2.54 << false << "2.5";
        QTest::newRow("hundreds are whole") << 999.0 << false << "999";
        // Rounding can change the unit: 999.6 becomes 1000 as a whole number, which must read 1K
        // and not 1000.
        QTest::newRow("rounds up into thousands") << 999.6 << false << "1K";
        QTest::newRow("thousands") << 1234.0 << false << "1.2K";
        // With two figures before the point the decimal goes: 12.345 thousand is 12K, while 1.234
        // thousand above keeps one.
        QTest::newRow("tens of thousands") << 12345.0 << false << "12K";
        QTest::newRow("hundreds of thousands") << 123456.0 << false << "123K";
        QTest::newRow("rounds up into millions") << 999999.0 << false << "1M";
        QTest::newRow("millions") << 1500000.0 << false << "1.5M";
        QTest::newRow("billions") << 2e9 << false << "2B";
        QTest::newRow("negative") << -4320.0 << false << "-4.3K";
        QTest::newRow("ur hundreds") << 500.0 << true << "500";
        QTest::newRow("ur thousands") << 12345.0 << true << ur(QStringLiteral("12"), QStringLiteral("ہزار"));
        // A lakh is 100,000, so 123456 is 1.23 lakh where the English form stays in thousands.
        QTest::newRow("ur lakh") << 123456.0 << true << ur(QStringLiteral("1.2"), QStringLiteral("لاکھ"));
        // 99.999 thousand rounds to 100 thousand, which is written as one lakh.
        QTest::newRow("ur rounds up into a lakh") << 99999.0 << true << ur(QStringLiteral("1"), QStringLiteral("لاکھ"));
        QTest::newRow("ur crore") << 25000000.0 << true << ur(QStringLiteral("2.5"), QStringLiteral("کروڑ"));
        QTest::newRow("ur arab") << 3e9 << true << ur(QStringLiteral("3"), QStringLiteral("ارب"));
        QTest::newRow("ur negative") << -1500.0 << true << ur(QStringLiteral("-1.5"), QStringLiteral("ہزار"));
    }
    void compactNumbers()
    {
        QFETCH(double, value);
        QFETCH(bool, urdu);
        QFETCH(QString, text);
        QCOMPARE(compactNumber(value, urdu), text);
    }

    // One day: two sales and a voided one, a credit sale with a return, an expense.
    void csvOfAWorkedPeriod()
    {
        StoreFixture s;
        const qint64 noon = StoreFixture::at(2026, 6, 10);
        // The store's clock and the period asked for below share one fixed moment, so the entries
        // fall inside the day whatever the real date is.
        s.db->setNowFunction([noon] { return noon; });
        const Row lamp = s.product(QStringLiteral("Lamp"), 100, 60);
        const Row tea = s.product(QStringLiteral("Tea, \"Special\""), 50, 30);
        // Sold only in the sale that is voided, so this name must not appear among the products.
        const Row formula = s.product(QStringLiteral("=HYPERLINK(\"x\")"), 10, 10);
        const QString customer = s.db->saveCustomer(Row{{QStringLiteral("name"), QStringLiteral("Bilal")}});
        s.sell({StoreFixture::line(lamp, 2)}, 200);                           // 200, profit 80
        const Row credit = s.sell({StoreFixture::line(tea, 4)}, 0, customer); // 200 on credit, profit 80
        const Row voided = s.sell({StoreFixture::line(lamp, 1), StoreFixture::line(formula, 1)}, 110);
        s.db->voidSale(voided.value(QStringLiteral("id")).toString());
        const QString creditId = credit.value(QStringLiteral("id")).toString();
        // A return names the sale line, not the product. first() is enough because this sale has a
        // single line.
        const QString teaLine = s.db->saleItems(creditId).first().value(QStringLiteral("id")).toString();
        // Tea drops from 4 to 3, giving 150 revenue and 60 profit, while the bill count stays at
        // 2.
        s.db->returnItems(creditId, {{teaLine, 1}}, QString(), true); // 50 back, profit 20 back
        s.db->addCash(QStringLiteral("expense"), false, QStringLiteral("tea for staff"), 25);

        const PeriodBounds day = tovik::periodBounds(ReportPeriod::Today, noon);
        const Row report = s.db->report(day.start, day.end);
        // Sales 200 + 200 - 50; gross profit 80 + 80 - 20; net 140 - 25.
        QCOMPARE(reportCsv(periodLabel(ReportPeriod::Today), report),
                 QStringLiteral("Period,Today\n"
                                "Bills,2\n"
                                "Sales,350.0\n"
                                "Gross profit,140.0\n"
                                "Expenses,25.0\n"
                                "Net profit,115.0\n"
                                "\n"
                                "Product,Qty,Revenue,Profit\n"
                                "\"Tea, \"\"Special\"\"\",3.0,150.0,60.0\n"
                                "\"Lamp\",2.0,200.0,80.0\n"));
        // The CSV has no credit row, so it is checked on the report itself: 200 sold on credit
        // less 50 returned.
        QCOMPARE(num0(report.value(QStringLiteral("credit"))), 150.0);
    }

    void csvFields_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << "Atta 5kg"
                               << "\"Atta 5kg\"";
        QTest::newRow("comma stays in one field") << "Tea, green"
                                                  << "\"Tea, green\"";
        QTest::newRow("quote doubled") << "12\" pipe"
                                       << "\"12\"\" pipe\"";
        QTest::newRow("urdu") << "چینی"
                              << "\"چینی\"";
        // A leading =, @ or - gets an apostrophe inside the quotes, so a spreadsheet shows the
        // name as text instead of working it out.
        QTest::newRow("formula shown, not run") << "=1+2"
                                                << "\"'=1+2\"";
        QTest::newRow("at sign") << "@SUM(A1)"
                                 << "\"'@SUM(A1)\"";
        QTest::newRow("minus") << "-5+3"
                               << "\"'-5+3\"";
        QTest::newRow("line break kept inside quotes") << "a\nb"
                                                       << "\"a\nb\"";
    }
    void csvFields()
    {
        QFETCH(QString, name);
        QFETCH(QString, field);
        QCOMPARE(csvField(name), field);
    }
};

QTEST_GUILESS_MAIN(TestReportText)
#include "tst_report_text.moc"
