/*
 * Checks the day boundaries and the date texts in English and Urdu, with local time fixed to a
 * zone that has daylight saving. The program has its own main because the zone must be set before
 * Qt starts. The current language is shared by the whole process, so it is put back to English
 * after each test.
 */
#include "core/format/date_format.h"
#include "core/i18n/language.h"

#include <QtTest>

#include <ctime>

using namespace tovik;

namespace {
constexpr qint64 kHour = 3600 * 1000;

// Reads the fields as local time, so the result depends on the zone set in main.
qint64 localMs(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi)).toMSecsSinceEpoch();
}
} // namespace

class DateFormatTest : public QObject {
    Q_OBJECT

private slots:
    // QTest calls this after each test function and data row, even a failed one.
    void cleanup() { setCurrentLanguage(QStringLiteral("en")); }

    void dayRange_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<qint64>("length");
        QTest::newRow("ordinary day") << QDate(2026, 7, 1) << 24 * kHour;
        // On this Sunday 01:00 jumps to 02:00, so the day lasts 23 * 3,600,000 = 82,800,000 ms.
        QTest::newRow("clocks go forward") << QDate(2026, 3, 29) << 23 * kHour;
        QTest::newRow("clocks go back") << QDate(2026, 10, 25) << 25 * kHour;
        QTest::newRow("winter day") << QDate(2026, 1, 15) << 24 * kHour;
    }
    void dayRange()
    {
        QFETCH(QDate, day);
        QFETCH(qint64, length);
        const DayRange r = tovik::dayRange(day);
        // The end is the day's last millisecond, not the next midnight, hence the + 1.
        QCOMPARE(r.end - r.start + 1, length);
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(r.start).toLocalTime(), QDateTime(day, QTime(0, 0)));
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(r.end).toLocalTime(), QDateTime(day, QTime(23, 59, 59, 999)));
        // Any moment of the day, its first and last millisecond included, gives the same range.
        for (const qint64 ms : {r.start, r.start + 90 * 60 * 1000, r.end}) {
            const DayRange again = tovik::dayRange(ms);
            QCOMPARE(again.start, r.start);
            QCOMPARE(again.end, r.end);
        }
        // The next millisecond opens the next day, so neighbouring days neither overlap nor leave
        // a gap.
        QCOMPARE(tovik::dayRange(r.end + 1).start, r.end + 1);
    }

    void englishTexts()
    {
        // London is an hour ahead of UTC in July, so a text made from UTC would read 12:05.
        QCOMPARE(fmtTime(localMs(2026, 7, 1, 13, 5)), QStringLiteral("01 Jul 13:05"));
        QCOMPARE(fmtTime(localMs(2026, 1, 9, 0, 30)), QStringLiteral("09 Jan 00:30"));
        QCOMPARE(fmtDate(QDate(2026, 11, 21)), QStringLiteral("Sat, 21 Nov 2026"));
        QCOMPARE(dateFmt(QStringLiteral("EEEE d MMMM y")).format(QDate(2026, 3, 2)),
                 QStringLiteral("Monday 2 March 2026"));
        // Text in single quotes is copied as it stands, not read as pattern letters.
        QCOMPARE(dateFmt(QStringLiteral("'at' HH:mm")).format(QDateTime(QDate(2026, 3, 2), QTime(9, 7))),
                 QStringLiteral("at 09:07"));
    }

    void urduTexts()
    {
        setCurrentLanguage(QStringLiteral("ur"));
        const DateFormatter f = dateFmt(QStringLiteral("dd MMMM yyyy"));
        QCOMPARE(f.locale().language(), QLocale::Urdu);
        const QString text = f.format(QDate(2026, 11, 21));
        QCOMPARE(
            text,
            QLocale(QLocale::Urdu, QLocale::Pakistan).toString(QDate(2026, 11, 21), QStringLiteral("dd MMMM yyyy")));
        // Guards against both sides of the comparison above falling back to English month names.
        QVERIFY2(!text.contains(QStringLiteral("November")), qPrintable(text));
    }
};

int main(int argc, char** argv)
{
    // Local time must be a zone with daylight saving before anything reads the clock.
    qputenv("TZ", "Europe/London");
    // Makes the C library take up the new TZ value.
    tzset();
    QCoreApplication app(argc, argv);
    DateFormatTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_date_format.moc"
