/*
 * Checks small shared screen widgets: the toast bar, the confirm dialog, the grid of figures and
 * the figure text that shrinks to fit. The tests use real windows and read back geometry, fonts
 * and answers. confirm() blocks until it is answered, so one test queues the user's action before
 * the call, while another sets the answer in advance and expects no dialog at all.
 */
#include "screens/ui/confirm_dialog.h"
#include "screens/ui/fit_text.h"
#include "screens/ui/stat.h"
#include "screens/ui/stat_grid.h"
#include "screens/ui/text.h"
#include "screens/ui/toast_bar.h"

#include <QPushButton>
#include <QtTest>

using namespace tovik;

class ScreenHelpersTest : public QObject {
    Q_OBJECT

private slots:
    void toastReplacesTheOneShowing()
    {
        QWidget window;
        window.resize(800, 600);
        auto* inner = new QWidget(&window);
        window.show();
        toast(inner, QStringLiteral("Saved"));
        toast(inner, QStringLiteral("Printer not found"));
        // Carries out pending deleteLater() requests now, so that a replaced bar still waiting to
        // be deleted is not counted below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto bars = window.findChildren<ToastBar*>();
        QCOMPARE(bars.size(), 1);
        QCOMPARE(bars[0]->message(), QStringLiteral("Printer not found"));
        QVERIFY(bars[0]->isVisible());
        // At the bottom of the window, not of the widget that asked.
        QVERIFY(bars[0]->geometry().bottom() > 550);
        window.resize(800, 400);
        // The bar follows the window's new height without another toast: its bottom edge has to
        // lie between 351 and 399 in a window 400 high.
        QVERIFY(bars[0]->geometry().bottom() > 350 && bars[0]->geometry().bottom() < 400);
    }

    void confirmAnswers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("answer");
        QTest::newRow("action button") << QStringLiteral("action") << true;
        QTest::newRow("cancel button") << QStringLiteral("cancel") << false;
        QTest::newRow("tap outside") << QStringLiteral("outside") << false;
        QTest::newRow("escape") << QStringLiteral("escape") << false;
    }
    void confirmAnswers()
    {
        QFETCH(QString, how);
        QFETCH(bool, answer);
        QWidget window;
        window.resize(800, 600);
        window.show();
        QString action;
        // Has to be queued before confirm() is called, because that call returns only once the
        // dialog is answered. The timer fires inside the dialog's own event loop, when the dialog
        // is already up.
        QTimer::singleShot(0, &window, [&] {
            auto* d = window.findChild<ConfirmDialog*>();
            QVERIFY(d && d->isVisible());
            action = d->actionButton()->text();
            // A tap outside is sent to the dialog widget itself, at (5, 5) near its corner, so the
            // widget also takes in the area around its content and treats a click there as a no.
            if (how == QLatin1String("action"))
                QTest::mouseClick(d->actionButton(), Qt::LeftButton);
            else if (how == QLatin1String("cancel"))
                QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
            else if (how == QLatin1String("outside"))
                QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(5, 5));
            else
                QTest::keyClick(d, Qt::Key_Escape);
        });
        const bool yes = confirm(&window, QStringLiteral("Delete customer?"),
                                 QStringLiteral("Their past sales remain in your records."), QStringLiteral("Delete"));
        QCOMPARE(yes, answer);
        // Filled in while the dialog was open, so this also proves that the timer ran before
        // confirm() returned.
        QCOMPARE(action, QStringLiteral("Delete"));
    }

    void confirmSeamAnswersWithoutShowing()
    {
        QWidget window;
        window.show();
        for (const bool answer : {true, false}) {
            // The answer is set anew before each call. confirm() then returns it without creating
            // a dialog, but still records the message and the action label for confirmAsked().
            setNextConfirmAnswer(answer);
            QCOMPARE(confirm(&window, QStringLiteral("Void sale?"), QStringLiteral("Stock goes back."),
                             QStringLiteral("Void")),
                     answer);
            QVERIFY(!window.findChild<ConfirmDialog*>());
            QVERIFY(confirmAsked());
            QCOMPARE(confirmAsked()->message, QStringLiteral("Stock goes back."));
            QCOMPARE(confirmAsked()->action, QStringLiteral("Void"));
        }
    }

    void statGridPadsTheLastRow()
    {
        QList<QWidget*> figures;
        for (int i = 0; i < 5; ++i)
            figures << new Stat(QStringLiteral("Sales"), QString::number(i * 1000));
        // One tall figure: its row-mates stretch to its height.
        figures[1]->setMinimumHeight(160);
        StatGrid grid(figures, 3);
        grid.resize(900, 400);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const auto empties = grid.findChildren<QWidget*>(QStringLiteral("emptyCell"));
        // Five figures in three columns need two rows, or 6 cells, which leaves 6 - 5 = 1 to pad.
        QCOMPARE(empties.size(), 1);
        QCOMPARE(figures[3]->y(), figures[4]->y());
        QVERIFY(figures[3]->y() > figures[0]->y());
        QCOMPARE(empties[0]->y(), figures[3]->y());
        // Compares each column's lower cell with the one above it, the third being the padding.
        // Without that cell the last two figures could spread over the whole row and lose their
        // alignment.
        for (int c = 0; c < 3; ++c) {
            QWidget* below = c < 2 ? figures[3 + c] : empties[0];
            QCOMPARE(below->x(), figures[c]->x());
            QCOMPARE(below->width(), figures[c]->width());
        }
        QCOMPARE(figures[0]->height(), figures[1]->height());
        QCOMPARE(figures[2]->height(), figures[1]->height());
    }

    void statValueShrinksToFit()
    {
        Stat stat(QStringLiteral("Receivable"), QStringLiteral("PKR 12,345,678,901.00"), QColor(Qt::red));
        stat.resize(140, 90);
        stat.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stat));
        FitText* value = stat.valueText();
        const QFont fitted = value->fittedFont();
        // The 21 characters have to fit a stat only 140 wide. Being below 22 pixels shows that the
        // font shrank, and measuring the text in that font shows that it shrank enough.
        QVERIFY(fitted.pixelSize() < 22);
        QVERIFY(QFontMetrics(fitted).horizontalAdvance(value->text()) <= value->width());
        QCOMPARE(stat.findChild<Text*>(QStringLiteral("statLabel"))->text(), QStringLiteral("Receivable"));
    }
};

QTEST_MAIN(ScreenHelpersTest)
#include "tst_screen_helpers.moc"
