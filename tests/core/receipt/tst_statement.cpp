// A customer's statement: the running balance over a chosen period, worked out by hand, and
// the printed page in English and Urdu (read back with pdftotext).

#include "core/i18n/language.h"
#include "core/receipt/statement.h"
#include "core/session/session.h"
#include "core/thermal/loaded_pdf.h"
#include "support/test_env.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

using namespace tovik;

namespace {

// Builds a local time in March 2026, noon unless told otherwise, so its value depends on the zone
// set in initTestCase().
qint64 day(int d, int h = 12) { return QDateTime(QDate(2026, 3, d), QTime(h, 0)).toMSecsSinceEpoch(); }

// An amount due raises the customer's balance and an amount received lowers it; each entry in the
// story uses one of the two.
Row entry(qint64 ts, const QString& label, double due, double received)
{
    return {{QStringLiteral("ts"), ts},
            {QStringLiteral("label"), label},
            {QStringLiteral("due"), due},
            {QStringLiteral("received"), received}};
}

// The ledger as the store answers it, newest first.
Rows story()
{
    // Listed from 20 March back to the 1st, while the expected lines run forward, so
    // customerStatement() has to reverse the order before adding up.
    return {entry(day(20), QStringLiteral("Payment received"), 0, 700),
            entry(day(12), QStringLiteral("Return Oil (T1-0002)"), 0, 100),
            entry(day(10), QStringLiteral("Sale T1-0002"), 300, 0),
            entry(day(5), QStringLiteral("Payment received"), 0, 400),
            entry(day(1), QStringLiteral("Sale T1-0001"), 1000, 0)};
}

QString pdfText(const QByteArray& pdf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.pdf"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(pdf);
    // Closing flushes the bytes to disk; the separate pdftotext process could otherwise read a
    // partial file.
    f.close();
    QProcess p;
    // -layout keeps a label and its figure on one line, as the expected texts need, and the last
    // "-" sends the result to standard output.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // Waits at most 20 seconds. If the tool cannot be started the text is empty, and the checks
    // for present strings fail.
    p.waitForFinished(20000);
    QString t = QString::fromUtf8(p.readAllStandardOutput());
    // Column gaps shrink to one space, so "Opening balance 600.00" matches whatever the padding.
    // Line breaks are left alone, so a match cannot run across lines.
    t.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
    return t;
}

} // namespace

class TstStatement : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the other slots and their tables, so each day() in them is worked out in
    // UTC.
    void initTestCase()
    {
        qputenv("TZ", "UTC");
        tzset();
    }

    void runningBalance_data()
    {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<double>("opening");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QList<double>>("balances");
        QTest::addColumn<double>("closing");
        // 1000 owed, 400 paid (600), 300 more (900), 100 returned (800), 700 paid (100).
        QTest::newRow("whole month") << day(1, 0) << day(31, 23) << 0.0
                                     << QStringList{QStringLiteral("Sale T1-0001"), QStringLiteral("Payment received"),
                                                    QStringLiteral("Sale T1-0002"),
                                                    QStringLiteral("Return Oil (T1-0002)"),
                                                    QStringLiteral("Payment received")}
                                     << QList<double>{1000, 600, 900, 800, 100} << 100.0;
        // Entries before the period count only towards the opening balance: 1000 less 400 paid is
        // 600.
        QTest::newRow("middle of the month")
            << day(6, 0) << day(15, 23) << 600.0
            << QStringList{QStringLiteral("Sale T1-0002"), QStringLiteral("Return Oil (T1-0002)")}
            << QList<double>{900, 800} << 800.0;
        // day(5) and day(10) are noon, exactly when the payment and the sale were made, so both
        // limits must be inclusive.
        QTest::newRow("both ends included")
            << day(5) << day(10) << 1000.0
            << QStringList{QStringLiteral("Payment received"), QStringLiteral("Sale T1-0002")}
            << QList<double>{600, 900} << 900.0;
        // With no entries in the period the opening balance carries straight to the closing one:
        // 100 after the payment of the 20th.
        QTest::newRow("quiet period") << day(21, 0) << day(25, 23) << 100.0 << QStringList{} << QList<double>{}
                                      << 100.0;
        // The period is the 24 hours ending at midnight on 1 March, twelve hours before the first
        // sale, so nothing is owed yet.
        QTest::newRow("before anything") << day(1, 0) - 86400000 << day(1, 0) << 0.0 << QStringList{} << QList<double>{}
                                         << 0.0;
    }

    void runningBalance()
    {
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(double, opening);
        QFETCH(QStringList, labels);
        QFETCH(QList<double>, balances);
        QFETCH(double, closing);
        const Statement s = customerStatement(story(), from, to);
        QCOMPARE(s.opening, opening);
        QStringList gotLabels;
        QList<double> gotBalances;
        // Collecting labels and balances into lists lets one comparison each check the number,
        // order and content of the lines.
        for (const StatementLine& l : s.lines) {
            gotLabels << l.label;
            gotBalances << l.balance;
        }
        QCOMPARE(gotLabels, labels);
        QCOMPARE(gotBalances, balances);
        QCOMPARE(s.closing, closing);
    }

    void printedPage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // Looked for in both languages. An amount due prints with a plus and one received with a
        // minus.
        const QStringList figures{QStringLiteral("600.00"), QStringLiteral("+300.00"), QStringLiteral("-100.00"),
                                  QStringLiteral("800.00")};
        // The sale T1-0001 is from 1 March, before the period, so it may show only as part of the
        // opening 600.00.
        QTest::newRow("English") << QStringLiteral("en")
                                 << QStringList{QStringLiteral("Madina Store"),
                                                QStringLiteral("Account statement"),
                                                QStringLiteral("Customer Zara Bibi"),
                                                QStringLiteral("Phone 0300 1234567"),
                                                QStringLiteral("Period 06 Mar 2026 - 15 Mar 2026"),
                                                QStringLiteral("Opening balance 600.00"),
                                                QStringLiteral("Sale T1-0002 +300.00"),
                                                QStringLiteral("Balance 900.00"),
                                                QStringLiteral("Return Oil (T1-0002) -100.00"),
                                                QStringLiteral("Closing balance PKR 800.00")}
                                        + figures
                                 << QStringList{QStringLiteral("T1-0001")};
        // Urdu labels are pictures; the figures stay text.
        QTest::newRow("Urdu") << QStringLiteral("ur") << figures
                              << QStringList{QStringLiteral("Opening balance"), QStringLiteral("Account statement"),
                                             QStringLiteral("Closing balance")};
    }

    void printedPage()
    {
        QFETCH(QString, lang);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        // Declared before the session, so it is destroyed after it.
        test::TempSupportDir support;
        auto session = test::loadedSession();
        session->setPref(QStringLiteral("shop_name"), QStringLiteral("Madina Store"));
        // The language is a global setting, not an argument of buildStatement(), so it has to be
        // set before the page is built.
        setCurrentLanguage(lang);
        // Same period as the "middle of the month" row: opening 600, then 900 and 800.
        const Statement s = customerStatement(story(), day(6, 0), day(15, 23));
        const QByteArray pdf = buildStatement(*session, QStringLiteral("Zara Bibi"), QStringLiteral("0300 1234567"), s);
        // Put back before the first check, because a failing check returns at once and would leave
        // Urdu set for later tests.
        setCurrentLanguage(QStringLiteral("en"));
        LoadedPdf loaded(pdf);
        QCOMPARE(loaded.doc().pageCount(), 1);
        // 80 mm is 80 / 25.4 * 72 = 226.77 points. Scaling by 100 and rounding compares whole
        // numbers, to a hundredth of a point.
        QCOMPARE(qRound(loaded.doc().pagePointSize(0).width() * 100), 22677); // the 80 mm roll
        const QString text = pdfText(pdf);
        // The extracted text goes into the failure message, so a missing string can be told from
        // one that was laid out differently.
        for (const QString& p : present)
            QVERIFY2(text.contains(p), qPrintable(p + QStringLiteral(" missing in:\n") + text));
        for (const QString& a : absent)
            QVERIFY2(!text.contains(a), qPrintable(a));
    }
};

// Unlike the guiless variant, this macro can create a GUI application object, which Qt needs for
// working with fonts.
QTEST_MAIN(TstStatement)
#include "tst_statement.moc"
