/*
 * Exercises the cash screen, its day bar, its add dialog and the printed day summary against a
 * real test till. A two-day set of sales, purchases, refunds and payments is written through the
 * database API, and the same totals are then expected on the screen, in the PDF and in the print
 * queue. Changes of day go through the day bar, and the tests wait for the screen's query to
 * deliver before reading figures or rows. Data rows cover the layout widths, day arrows, date
 * picker limits, amounts typed into the dialog and paper sizes.
 */
#include "core/db/app_db.h"
#include "core/format/date_format.h"
#include "core/receipt/day_summary.h"
#include "screens/cash_screen/add_cash_dialog.h"
#include "screens/cash_screen/cash_entry_model.h"
#include "screens/cash_screen/cash_screen.h"
#include "screens/sales/history_fixture.h"
#include "screens/sales_screen/day_bar.h"
#include "screens/ui/form_field.h"
#include "screens/ui/stat.h"
#include "screens/ui/text.h"
#include "screens/ui/tr_button.h"
#include "support/cups_queue.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPdfDocument>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>

using namespace tovik;
using test::plain;
using test::Till;

namespace {

// Fixed days keep the expected labels and sums independent of the date on which the tests run.
// They lie on either side of a month boundary only by one day, so 1 March is still the first of
// its month.
const QDate kYesterday(2026, 3, 1);
const QDate kToday(2026, 3, 2);

// Collects the four headline figures in screen order: opening, in, out, closing. Each passes
// through plain() so that it can be compared with a simple literal such as "PKR 1,200.00".
QStringList plainFigures(CashScreen* s)
{
    QStringList out;
    for (const QString& f : s->figures())
        out << plain(f);
    return out;
}

// Reads the display role of each row from top to bottom, so a comparison checks the order of the
// entries as well as their names.
QStringList labels(CashEntryModel* m)
{
    QStringList out;
    for (int i = 0; i < m->rowCount(); ++i)
        out << m->index(i).data().toString();
    return out;
}

// Extracts the text by running the external pdftotext tool on a temporary copy. If the tool cannot
// start, the result is empty, so callers need at least one check for text that must be present; a
// check for absent text alone would pass.
QString pdfText(const QByteArray& pdf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("summary.pdf"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(pdf);
    // Closing flushes the buffered bytes to disk. Without it the other process could read a
    // truncated file.
    f.close();
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(10000);
    QString t = QString::fromUtf8(p.readAllStandardOutput());
    // The -layout option pads columns with runs of spaces. Collapsing them lets a label and its
    // amount match as "Opening balance 1,200.00", while line breaks stay, so both must stand on
    // the same line.
    t.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
    return t;
}

// Two days of a shop: every part of the system that moves money writes into the book.
struct TwoDays {
    // Books everything in time order under a controlled clock, since later steps refer to earlier
    // ones: the return needs yesterday's sale, and the customer's payment needs the credit left by
    // today's first sale. Changing an amount or a minute here changes expectations in several
    // tests, including the PDF and print checks.
    explicit TwoDays(Till& till)
    {
        AppDb& db = till.db();
        const Row p = till.addProduct(QStringLiteral("Ghee 1kg"), 100);
        const QString customer = test::addCustomer(till, QStringLiteral("Zainab"));
        const QString supplier = db.saveSupplier({{QStringLiteral("name"), QStringLiteral("Metro")}});
        const auto at = [&db](const QDate& day, int minutes) {
            // The timestamp is worked out once and captured by value, so the installed clock stays
            // valid after this lambda returns and stands still until it is replaced. Entries
            // booked after at(kToday, 50) are therefore stamped 12:50.
            const qint64 t = test::noonOf(day, minutes);
            db.setNowFunction([t] { return t; });
        };
        // Yesterday: in 500 + 1000, out 300.
        const Row first = test::sellAt(till, test::noonOf(kYesterday, 0), {{p, 5}}, 500);
        at(kYesterday, 10);
        // 30 times 10 makes the 300 that leaves the drawer yesterday. With 500 from the sale and
        // 1000 of capital coming in, the day closes at 1,200.
        db.addPurchase(QString(), std::nullopt, p.value(QStringLiteral("id")).toString(), supplier, 30, 10);
        at(kYesterday, 20);
        db.addCash(QStringLiteral("capital"), true, QStringLiteral("Opening float"), 1000);
        // Today: in 50 + 100 + 100, out 100 + 100 + 80.
        test::sellAt(till, test::noonOf(kToday, 0), {{p, 2}}, 50, customer);
        at(kToday, 10);
        // Takes back one of the five units sold yesterday. The 100 paid out belongs to today,
        // because the clock has moved on, so yesterday's closing balance stays at 1,200.
        db.returnItems(first.value(QStringLiteral("id")).toString(),
                       {{db.saleItems(first.value(QStringLiteral("id")).toString())
                             .value(0)
                             .value(QStringLiteral("id"))
                             .toString(),
                         1}},
                       QString(), true);
        const Row voided = test::sellAt(till, test::noonOf(kToday, 20), {{p, 1}}, 100);
        at(kToday, 30);
        db.voidSale(voided.value(QStringLiteral("id")).toString());
        at(kToday, 40);
        db.receivePayment(customer, 100);
        at(kToday, 50);
        db.paySupplier(supplier, QStringLiteral("cheque 44"), 80);
        // Removes the fixed clock, so that the test body does not go on working with 12:50 on the
        // second day as its present time.
        db.setNowFunction({});
    }
};

} // namespace

// QtTest runs each private slot as a test; a slot ending in _data supplies rows to the slot of the
// same name. Each test builds its own Till, so entries booked in one do not affect the balances of
// another.
class TestCashScreen : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and each data row. Pinning the locale keeps separators and month
    // names, as in "1,250.50" and "02 Mar", from depending on the machine.
    void init() { QLocale::setDefault(QLocale(QLocale::English)); }

    void balancesAcrossTwoDays()
    {
        Till till;
        TwoDays shop(till);
        auto* screen = test::openSection<CashScreen>(till, QStringLiteral("Cash"));
        QVERIFY(screen);
        // Watches the model during the day changes below and turns inconsistent indexes or row
        // signals into test failures, even where the visible labels would come out right.
        QAbstractItemModelTester tester(screen->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);

        // The bar is set to 9:00 although the first entry is from noon, which shows that the whole
        // calendar day is listed whatever time the bar carries. The click or setter runs inside
        // nextResult so that the figures read afterwards belong to the new day.
        QVERIFY(
            test::nextResult(screen->query(), [&] { screen->dayBar()->setDay(QDateTime(kYesterday, QTime(9, 0))); }));
        QCOMPARE(plainFigures(screen), (QStringList{QStringLiteral("PKR 0.00"), QStringLiteral("PKR 1,500.00"),
                                                    QStringLiteral("PKR 300.00"), QStringLiteral("PKR 1,200.00")}));
        QCOMPARE(labels(screen->model()), (QStringList{QStringLiteral("Capital / owner deposit"),
                                                       QStringLiteral("Stock purchase"), QStringLiteral("Sale")}));

        QVERIFY(test::nextResult(screen->query(), [&] { screen->dayBar()->nextButton()->click(); }));
        // Yesterday's closing becomes today's opening: 1,200 + 250 - 280 = 1,170. The voided sale
        // adds 100 on both sides, so it leaves the closing balance alone but still shows in the in
        // and out figures.
        QCOMPARE(plainFigures(screen), (QStringList{QStringLiteral("PKR 1,200.00"), QStringLiteral("PKR 250.00"),
                                                    QStringLiteral("PKR 280.00"), QStringLiteral("PKR 1,170.00")}));
        // Newest first, whoever wrote them.
        QCOMPARE(labels(screen->model()),
                 (QStringList{QStringLiteral("Supplier payment"), QStringLiteral("Credit received"),
                              QStringLiteral("Refund (voided sale)"), QStringLiteral("Sale"),
                              QStringLiteral("Refund (voided sale)"), QStringLiteral("Sale")}));
        const QModelIndex pay = screen->model()->index(0);
        QCOMPARE(plain(pay.data(CashEntryModel::AmountRole).toString()), QStringLiteral("-80.00"));
        QCOMPARE(plain(pay.data(CashEntryModel::SubtitleRole).toString()), QStringLiteral("02 Mar 12:50  cheque 44"));
        QVERIFY(!pay.data(CashEntryModel::InRole).toBool());
        QCOMPARE(plain(screen->model()->index(1).data(CashEntryModel::AmountRole).toString()),
                 QStringLiteral("+100.00"));
        QCOMPARE(screen->summary().salesCount, 1); // the voided sale does not count
        // Takings count the credit sale in full, 2 x 100, although only 50 was paid in cash. The
        // refund for yesterday's sale is not deducted either, so this figure is not meant to agree
        // with the money in.
        QCOMPARE(screen->summary().takings, 200.0);

        // A day without entries: the balance carries over unchanged.
        QVERIFY(test::nextResult(screen->query(), [&] { screen->dayBar()->nextButton()->click(); }));
        QCOMPARE(plainFigures(screen), (QStringList{QStringLiteral("PKR 1,170.00"), QStringLiteral("PKR 0.00"),
                                                    QStringLiteral("PKR 0.00"), QStringLiteral("PKR 1,170.00")}));
        QVERIFY(screen->emptyText()->isVisible());
        QCOMPARE(screen->emptyText()->text(), QStringLiteral("No entries for this day"));
    }

    void addingMoneyInAndOut_data()
    {
        QTest::addColumn<bool>("isIn");
        QTest::addColumn<int>("category"); // index in the chooser
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("stored"); // category written, empty: nothing written
        QTest::addColumn<double>("closingChange");
        // The category number is a position in the dialog's list, which differs by direction: six
        // choices for money out, two for money in. Reordering either list breaks these rows.
        QTest::newRow("expense out") << false << 0 << QStringLiteral("200") << QStringLiteral("expense") << -200.0;
        QTest::newRow("withdrawal out") << false << 5 << QStringLiteral("200") << QStringLiteral("withdrawal")
                                        << -200.0;
        // The surrounding blanks and the thousands separator are deliberate: typed input in this
        // form must still be stored as 1250.5.
        QTest::newRow("capital in with grouping")
            << true << 0 << QStringLiteral(" 1,250.50 ") << QStringLiteral("capital") << 1250.5;
        QTest::newRow("zero") << false << 0 << QStringLiteral("0") << QString() << 0.0;
        QTest::newRow("blank") << true << 1 << QString() << QString() << 0.0;
        QTest::newRow("letters") << true << 1 << QStringLiteral("abc") << QString() << 0.0;
        QTest::newRow("negative") << false << 2 << QStringLiteral("-50") << QString() << 0.0;
    }

    void addingMoneyInAndOut()
    {
        QFETCH(bool, isIn);
        QFETCH(int, category);
        QFETCH(QString, amount);
        QFETCH(QString, stored);
        QFETCH(double, closingChange);
        Till till;
        auto* screen = test::openSection<CashScreen>(till, QStringLiteral("Cash"));
        QVERIFY(screen);
        // A past day is shown: the entry is still dated now and listed under today.
        QVERIFY(test::nextResult(screen->query(), [&] { screen->dayBar()->previousButton()->click(); }));
        AddCashDialog* d = screen->_addEntry(isIn);
        QCOMPARE(d->categoryBox()->count(), isIn ? 2 : 6);
        QCOMPARE(d->categoryBox()->itemText(0),
                 isIn ? QStringLiteral("Capital / owner deposit") : QStringLiteral("Expense"));
        // The dialog has to put the cursor in the amount field by itself. Focus arrives through
        // the event loop, hence the retrying check.
        QTRY_VERIFY(d->amountField()->edit()->hasFocus());
        d->categoryBox()->setCurrentIndex(category);
        QTest::keyClicks(d->amountField()->edit(), amount);
        QTest::keyClicks(d->noteField()->edit(), QStringLiteral("  tea for staff "));
        d->saveButton()->click();
        Till::settle();
        const Rows rows = till.db().select(QStringLiteral("SELECT * FROM cash_entries"));
        // Rejected amounts must leave no trace in the table and keep the dialog open with its
        // error, so the cashier can correct the entry. The remaining checks apply to accepted
        // amounts only.
        if (stored.isEmpty()) {
            QVERIFY(rows.isEmpty());
            QVERIFY(d->isVisible());
            QCOMPARE(d->amountField()->error(), QStringLiteral("Enter an amount above 0"));
            return;
        }
        QCOMPARE(rows.size(), 1);
        const Row r = rows.first();
        QCOMPARE(r.value(QStringLiteral("category")).toString(), stored);
        QCOMPARE(r.value(QStringLiteral("type")).toString(), isIn ? QStringLiteral("in") : QStringLiteral("out"));
        QCOMPARE(r.value(QStringLiteral("note")).toString(), QStringLiteral("tea for staff"));
        QCOMPARE(r.value(QStringLiteral("synced")).toInt(), 0);
        const DayRange today = dayRange(QDate::currentDate());
        // The till starts with an empty book, so today's closing balance equals the signed amount
        // of this single entry: -200 for the expense, 1250.5 for the capital.
        QCOMPARE(till.db().cashSummary(today.start, today.end).value(QStringLiteral("closing")).toDouble(),
                 closingChange);
        QCOMPARE(screen->model()->rowCount(), 0); // the shown day is yesterday
        QVERIFY(test::nextResult(screen->query(), [&] { screen->dayBar()->nextButton()->click(); }));
        QCOMPARE(screen->model()->rowCount(), 1);
    }

    void figuresFollowTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("wide") << 1280 << 4;
        QTest::newRow("narrow") << 600 << 2;
    }

    void figuresFollowTheWidth()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        Till till;
        CashScreen screen(*till.ctx);
        screen.resize(width, 800);
        screen.show();
        QTRY_VERIFY(screen.query()->hasValue());
        QCOMPARE(screen.figureColumns(), columns);
        const QList<Stat*> stats = screen.findChildren<Stat*>();
        // The position checks below rely on exactly four figures, found in their display order.
        // The third is the telling one: it shares the first one's row with four columns and starts
        // the second row with two.
        QCOMPARE(stats.size(), 4);
        // Four in a row when wide, two rows of two otherwise.
        QCOMPARE(stats.at(0)->y() == stats.at(2)->y(), columns == 4);
        screen.resize(width == 1280 ? 600 : 1280, 800);
        Till::settle();
        // The second width is the opposite of the first, so the expected count flips: 6 - 4 = 2
        // and 6 - 2 = 4. This proves that a screen already shown rearranges itself.
        QCOMPARE(screen.figureColumns(), 6 - columns);
    }

    void arrowsMoveByADay_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<bool>("back");
        QTest::addColumn<QDate>("to");
        QTest::newRow("leap year") << QDate(2028, 3, 1) << true << QDate(2028, 2, 29);
        QTest::newRow("common year") << QDate(2026, 3, 1) << true << QDate(2026, 2, 28);
        QTest::newRow("forward over the month") << QDate(2026, 2, 28) << false << QDate(2026, 3, 1);
        // Stepping past today is allowed with the arrow, unlike in the calendar, whose latest date
        // is today.
        QTest::newRow("no upper limit") << QDate::currentDate() << false << QDate::currentDate().addDays(1);
    }

    void arrowsMoveByADay()
    {
        QFETCH(QDate, from);
        QFETCH(bool, back);
        QFETCH(QDate, to);
        DayBar bar;
        bar.setDay(QDateTime(from, QTime(12, 0)));
        (back ? bar.previousButton() : bar.nextButton())->click();
        QCOMPARE(bar.day().date(), to);
        QVERIFY(bar.nextButton()->isEnabled());
        QCOMPARE(bar.dayButton()->text(), fmtDate(to));
    }

    void datePickerBounds_data()
    {
        QTest::addColumn<QDate>("shown");
        QTest::addColumn<QDate>("preselected");
        QTest::newRow("a past day") << QDate(2025, 6, 15) << QDate(2025, 6, 15);
        QTest::newRow("after today") << QDate::currentDate().addDays(3) << QDate::currentDate();
        // A day outside the calendar's range falls back to today, not to the nearest limit: 31
        // December 2019 preselects today rather than 1 January 2020.
        QTest::newRow("before 2020") << QDate(2019, 12, 31) << QDate::currentDate();
    }

    void datePickerBounds()
    {
        QFETCH(QDate, shown);
        QFETCH(QDate, preselected);
        QWidget host;
        auto* bar = new DayBar(&host);
        host.show();
        bar->setDay(QDateTime(shown, QTime(15, 30)));
        // The spy starts after setDay, so the count of one below covers only the choice made in
        // the calendar.
        QSignalSpy moved(bar, &DayBar::dayChanged);
        bar->dayButton()->click();
        auto* calendar = host.findChild<QCalendarWidget*>();
        QVERIFY(calendar && calendar->isVisible());
        QCOMPARE(calendar->minimumDate(), QDate(2020, 1, 1));
        QCOMPARE(calendar->maximumDate(), QDate::currentDate());
        QCOMPARE(calendar->selectedDate(), preselected);
        calendar->setSelectedDate(QDate(2024, 2, 29));
        qobject_cast<QDialog*>(calendar->window())->accept();
        QCOMPARE(moved.count(), 1);
        // Choosing a date replaces the day but keeps the time of day the bar already had, here
        // 15:30.
        QCOMPARE(bar->day(), QDateTime(QDate(2024, 2, 29), QTime(15, 30)));
    }

    void daySummaryDocument_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("paper");
        QTest::addColumn<double>("widthPt");
        // Widths are in points, 72 to the inch: 80 / 25.4 x 72 = 226.77. The paper setting 58
        // expects a page of 57 mm, 161.57 points; a full 58 mm would be about 164.4 and fail the
        // one-point tolerance.
        QTest::newRow("English, 80 mm") << QStringLiteral("en") << 80 << 226.7717;
        QTest::newRow("English, 57 mm") << QStringLiteral("en") << 58 << 161.5748;
        QTest::newRow("Urdu, 80 mm") << QStringLiteral("ur") << 80 << 226.7717;
    }

    void daySummaryDocument()
    {
        QFETCH(QString, lang);
        QFETCH(int, paper);
        QFETCH(double, widthPt);
        Till till;
        TwoDays shop(till);
        till.session->setPref(QStringLiteral("paper_mm"), paper);
        auto* screen = test::openSection<CashScreen>(till, QStringLiteral("Cash"));
        QVERIFY(test::nextResult(screen->query(), [&] { screen->dayBar()->setDay(QDateTime(kToday, QTime(9, 0))); }));
        till.session->setLang(lang);
        DaySummary s = screen->summary();
        // A fixed print time makes the "Printed" line predictable. It has to be set before the
        // document is built.
        s.printedAt = QDateTime(kToday, QTime(20, 15));
        const QByteArray pdf = buildDaySummary(*till.session, s);
        // The language is put back as soon as the PDF exists, so that only the document is built
        // in the language under test.
        till.session->setLang(QStringLiteral("en"));
        QPdfDocument doc;
        QBuffer buffer;
        buffer.setData(pdf);
        buffer.open(QIODevice::ReadOnly);
        doc.load(&buffer);
        QCOMPARE(doc.pageCount(), 1);
        QVERIFY(qAbs(doc.pagePointSize(0).width() - widthPt) < 1);
        // Saves a picture of the page only when the variable names a directory. Three pixels per
        // point make the 80 mm page about 680 pixels wide.
        if (const QString shots = qEnvironmentVariable("TOVIK_SCREENSHOT_DIR"); !shots.isEmpty()) {
            QDir().mkpath(shots);
            doc.render(0, (doc.pagePointSize(0) * 3).toSize())
                .save(shots + QStringLiteral("/day-summary-%1-%2.png").arg(lang).arg(paper));
        }
        const QString text = pdfText(pdf);
        // Amounts and the date must be real text in both languages. For Urdu this also proves that
        // the extraction worked, which the later check for a missing English word could not show.
        for (const char* figure : {"1,200.00", "+250.00", "-280.00", "1,170.00", "200.00", "Mon, 02 Mar 2026"})
            QVERIFY2(text.contains(QString::fromLatin1(figure)), qPrintable(text));
        if (lang == QLatin1String("en")) {
            for (const char* line :
                 {"Day summary", "Opening balance 1,200.00", "Credit received 100.00", "Refund (voided sale) 200.00",
                  "Supplier payment 80.00", "Closing balance 1,170.00", "Sales 1", "Takings 200.00", "Amounts in PKR",
                  "Printed 02 Mar 2026 20:15"})
                QVERIFY2(text.contains(QString::fromLatin1(line)), qPrintable(text));
        } else {
            // Urdu labels are pictures; no English label is left on the page.
            QVERIFY2(!text.contains(QStringLiteral("Opening")), qPrintable(text));
        }
    }

    void printsTheDaySummary()
    {
        if (!QPrinterInfo::availablePrinterNames().contains(test::cupsQueue()))
            QSKIP("no CUPS test queue here; scripts/test sets one up");
        Till till;
        TwoDays shop(till);
        till.session->setPrinter(PrinterChoice{.mode = QStringLiteral("direct"), .name = test::cupsQueue()});
        auto* screen = test::openSection<CashScreen>(till, QStringLiteral("Cash"));
        QVERIFY(test::nextResult(screen->query(), [&] { screen->dayBar()->setDay(QDateTime(kToday, QTime(9, 0))); }));
        QVERIFY(screen->printButton()->isEnabled());
        // An empty string counts as success here. The check on the queue follows because this
        // result alone does not show that a job arrived with the right content.
        QCOMPARE(screen->printSummary(), QString());
        const QString text = test::printedJobText(QStringLiteral("Closing balance 1,170.00"));
        QVERIFY2(!text.isEmpty(), "the summary reached the queue");
        QVERIFY(text.contains(QStringLiteral("Opening balance 1,200.00")));
    }
};

// Supplies main() with a GUI application. The .moc include after it is needed because the Q_OBJECT
// class is declared in this source file, not in a header.
QTEST_MAIN(TestCashScreen)
#include "tst_cash_screen.moc"
