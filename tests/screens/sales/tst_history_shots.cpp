// The sales history and the cash book as a person sees them: English and Urdu, light and
// dark, wide and narrow; saved as pictures when TOVIK_SCREENSHOT_DIR is set. The checks
// are those a picture would show wrong: direction, where the day arrows and amounts sit.

#include "core/db/app_db.h"
#include "root/navigator.h"
#include "screens/cash_screen/add_cash_dialog.h"
#include "screens/cash_screen/cash_entry_model.h"
#include "screens/cash_screen/cash_screen.h"
#include "screens/sales/history_fixture.h"
#include "screens/sales_screen/day_bar.h"
#include "screens/sales_screen/return_dialog.h"
#include "screens/sales_screen/sale_dialog.h"
#include "screens/sales_screen/sale_list_model.h"
#include "screens/sales_screen/sales_screen.h"
#include "screens/shots.h"
#include "screens/ui/tr_button.h"

#include <QApplication>
#include <QDialog>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QToolButton>

using namespace tovik;
using test::Till;

namespace {

// A morning at the till: a walk-in sale, a credit sale with a return, a voided sale and
// some money moved by hand.
void fillDay(Till& till)
{
    AppDb& db = till.db();
    const Row atta = till.addProduct(QStringLiteral("Atta 5kg"), 950);
    const Row ghee = till.addProduct(QStringLiteral("Ghee 1kg"), 620);
    const Row chai = till.addProduct(QStringLiteral("چائے کی پتی"), 340);
    const QString customer = test::addCustomer(till, QStringLiteral("Bilal Ahmed"));
    const QDate today = QDate::currentDate();
    const qint64 morning = QDateTime(today, QTime(9, 30)).toMSecsSinceEpoch();
    test::sellAt(till, morning, {{atta, 1}, {chai, 2}}, 1630);
    const Row credit = test::sellAt(till, morning + 3600000, {{ghee, 3}, {atta, 1}}, 1000, customer);
    const Row voided = test::sellAt(till, morning + 5400000, {{chai, 1}}, 340);
    test::sellAt(till, morning + 7200000, {{ghee, 2}}, 1240, QString(), QStringLiteral("Card"));
    db.setNowFunction([t = morning + 4000000] { return t; });
    db.returnItems(
        credit.value(QStringLiteral("id")).toString(),
        {{db.saleItems(credit.value(QStringLiteral("id")).toString()).value(0).value(QStringLiteral("id")).toString(),
          1}},
        QStringLiteral("Exchange"), true);
    db.setNowFunction([t = morning + 6000000] { return t; });
    db.voidSale(voided.value(QStringLiteral("id")).toString());
    db.setNowFunction([t = morning - 600000] { return t; });
    db.addCash(QStringLiteral("capital"), true, QStringLiteral("Opening float"), 5000);
    db.setNowFunction([t = morning + 8000000] { return t; });
    db.addCash(QStringLiteral("expense"), false, QStringLiteral("چائے اور بسکٹ"), 250);
    db.setNowFunction({});
}

} // namespace

class TestHistoryShots : public QObject {
    Q_OBJECT

private slots:
    void screens_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        for (const char* theme : {"light", "dark"})
            for (const char* lang : {"en", "ur"})
                for (int width : {1280, 600})
                    QTest::addRow("%s-%s-%d", theme, lang, width)
                        << QString::fromLatin1(theme) << QString::fromLatin1(lang) << width;
    }

    void screens()
    {
        QFETCH(QString, theme);
        QFETCH(QString, lang);
        QFETCH(int, width);
        const bool urdu = lang == QLatin1String("ur");
        const QString tag = theme + u'-' + lang + u'-' + QString::number(width);
        Till till({}, QJsonObject{{QStringLiteral("theme"), theme}, {QStringLiteral("lang"), lang}});
        fillDay(till);

        auto* sales = test::openSection<SalesScreen>(till, QStringLiteral("Sales"), width, 720);
        QVERIFY(sales);
        QCOMPARE(sales->layoutDirection(), urdu ? Qt::RightToLeft : Qt::LeftToRight);
        QCOMPARE(sales->model()->rowCount(), 4);
        // Earlier days lie where reading starts: the previous-day arrow is on the left in
        // English and on the right in Urdu.
        QToolButton* prev = sales->dayBar()->previousButton();
        QToolButton* next = sales->dayBar()->nextButton();
        QCOMPARE(prev->mapTo(sales, QPoint()).x() < next->mapTo(sales, QPoint()).x(), !urdu);
        test::saveShot(till.root.get(), QStringLiteral("sales-") + tag);
        sales->dayBar()->pick();
        QTest::qWait(20);
        auto* picker = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(picker);
        test::saveShot(picker, QStringLiteral("date-picker-") + tag);
        picker->reject();

        SaleDialog* sale = sales->_open(sales->model()->rowAt(2)); // the credit sale with its return
        QVERIFY(sale);
        QTest::qWait(20);
        QCOMPARE(sale->layoutDirection(), urdu ? Qt::RightToLeft : Qt::LeftToRight);
        QCOMPARE(sale->returnLines().size(), 1);
        test::saveShot(sale, QStringLiteral("sale-dialog-") + tag);
        ReturnDialog* ret = sale->_returnDialog();
        QVERIFY(ret);
        ret->field(sale->items().value(0).value(QStringLiteral("id")).toString())->setText(QStringLiteral("5"));
        ret->refundButton()->click(); // more than is left: the message shows in the dialog
        QTest::qWait(20);
        test::saveShot(ret, QStringLiteral("return-dialog-") + tag);
        ret->reject();
        sale->reject();
        SaleDialog* voided = sales->_open(sales->model()->rowAt(1));
        QTest::qWait(20);
        test::saveShot(voided, QStringLiteral("sale-voided-") + tag);
        voided->reject();

        // Narrow, the sales history is a page over the home screen: back to it first.
        while (till.root->navigator()->depth() > 1)
            till.root->navigator()->pop();
        navTo(QStringLiteral("Cash"));
        Till::settle();
        auto* cash = till.root->findChild<CashScreen*>();
        QVERIFY(cash);
        QTRY_VERIFY(cash->query()->hasValue());
        QCOMPARE(cash->model()->rowCount(), 7);
        // The floating buttons stand at the end of the reading direction.
        const int x = cash->cashInButton()->mapTo(cash, QPoint()).x();
        QCOMPARE(x > cash->width() / 2, !urdu);
        test::saveShot(till.root.get(), QStringLiteral("cash-") + tag);
        auto* entry = cash->_addEntry(false);
        QTest::qWait(20);
        test::saveShot(entry, QStringLiteral("cash-out-dialog-") + tag);
        entry->reject();
    }
};

QTEST_MAIN(TestHistoryShots)
#include "tst_history_shots.moc"
