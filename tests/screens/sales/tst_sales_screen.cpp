/*
 * Drives the sales history from the list of a day's sales through the sale dialog to returns and
 * voids, and compares what the screen says with what the store holds. A test writes sales through
 * its own Till, opens the Sales section and hands a row to _open(), whose dialog leads on to
 * _returnDialog() or askVoid(). List contents arrive through the screen's query, so tests wait for
 * its next result before reading the model again. The answer to a confirm question is set
 * beforehand with setNextConfirmAnswer(), and confirmAsked() then tells what was asked.
 */
#include "core/db/app_db.h"
#include "core/format/number_format.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/sales/history_fixture.h"
#include "screens/sales_screen/day_bar.h"
#include "screens/sales_screen/return_dialog.h"
#include "screens/sales_screen/sale_dialog.h"
#include "screens/sales_screen/sale_list_model.h"
#include "screens/sales_screen/sales_screen.h"
#include "screens/ui/confirm_dialog.h"
#include "screens/ui/error_text.h"
#include "screens/ui/tr_button.h"
#include "support/cups_queue.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPrinterInfo>
#include <QPushButton>
#include <QToolButton>

using namespace tovik;
using test::plain;
using test::Till;

namespace {

// A fixed day gives the subtitle test a known date text. The screen opens on the current day, so
// sales written here stay out of the list until the day is moved.
const QDate kDay(2026, 3, 1);

// i is the position in the sale's lines, which validateMessages() takes to be the cart order. A
// position past the end gives an empty string, because value() falls back to an empty row.
QString itemId(const Row& sale, Till& till, int i = 0)
{
    return till.db()
        .saleItems(sale.value(QStringLiteral("id")).toString())
        .value(i)
        .value(QStringLiteral("id"))
        .toString();
}

// The store's row of a sale as the list shows it.
Row listed(Till& till, const Row& sale)
{
    // Both ends of the range are the sale's own time, so the query covers a single millisecond;
    // the id then picks the sale if several share it.
    const qint64 t = sale.value(QStringLiteral("updated_at")).toLongLong();
    for (const Row& r : till.db().sales(t, t))
        if (r.value(QStringLiteral("id")) == sale.value(QStringLiteral("id")))
            return r;
    // A sale that is not found gives an empty row, so the caller's text comparison fails instead
    // of the helper.
    return {};
}

// SQL cannot bind a table name as a parameter, so it is joined into the text; pass literals, as
// the callers here do.
int count(Till& till, const char* table)
{
    return till.db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).toInt();
}

} // namespace

class TestSalesScreen : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and data row, so amounts such as "600.00" and dates such as "01 Mar"
    // do not depend on the machine's locale.
    void init() { QLocale::setDefault(QLocale(QLocale::English)); }

    // Three sales on kDay and one on the day after: the voided one stays in the list but leaves
    // the count and the takings, and a return lowers the takings of its sale's day.
    void dayCountsWhatWasNotVoided()
    {
        Till till;
        const Row a = till.addProduct(QStringLiteral("Atta 5kg"), 100);
        const Row first = test::sellAt(till, test::noonOf(kDay, 0), {{a, 2}}, 200);
        const Row voided = test::sellAt(till, test::noonOf(kDay, 10), {{a, 3}}, 300);
        const Row third = test::sellAt(till, test::noonOf(kDay, 20), {{a, 5}}, 500);
        test::sellAt(till, test::noonOf(kDay.addDays(1)), {{a, 9}}, 900); // another day
        // sellAt() has cleared the set time again, so neither the void nor the return is written
        // with a time on kDay. The expected takings still drop by 100 there, which shows that a
        // return counts on the day of its sale and not on the day it was made.
        till.db().voidSale(voided.value(QStringLiteral("id")).toString());
        till.db().returnItems(third.value(QStringLiteral("id")).toString(), {{itemId(third, till), 1}}, QString(),
                              true);

        auto* screen = test::openSection<SalesScreen>(till, QStringLiteral("Sales"));
        QVERIFY(screen);
        // The day is given as 09:00 while the sales lie at noon and after, so the time part must
        // not cut the list.
        QVERIFY(test::nextResult(screen->query(), [&] { screen->dayBar()->setDay(QDateTime(kDay, QTime(9, 0))); }));
        // Stays alive to the end of the test, so the model resets or row changes of the later day
        // moves are checked as well; in this mode an inconsistency fails the test.
        QAbstractItemModelTester tester(screen->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);

        QCOMPARE(plain(screen->countText()->text()), QStringLiteral("2 sales"));
        QCOMPARE(plain(screen->takingsText()->text()), QStringLiteral("PKR 600.00")); // 200 + 500 - 100
        SaleListModel* m = screen->model();
        QCOMPARE(m->rowCount(), 3);
        // Newest first; the voided one listed, red, struck through and marked.
        QCOMPARE(m->rowAt(0).value(QStringLiteral("id")), third.value(QStringLiteral("id")));
        // By time the order is 12:20, 12:10, 12:00, which puts the voided sale in the middle row.
        const QModelIndex v = m->index(1);
        QCOMPARE(plain(v.data().toString()),
                 voided.value(QStringLiteral("invoice_no")).toString() + QStringLiteral("    (VOID)"));
        QVERIFY(v.data(Qt::FontRole).value<QFont>().strikeOut());
        // This constructor takes an RGB value and ignores the top byte, so the colour compared is
        // an opaque DC2626.
        QCOMPARE(v.data(Qt::ForegroundRole).value<QColor>(), QColor(0xFFDC2626));
        QCOMPARE(v.data(SaleListModel::AmountRole).toString(), QStringLiteral("300.00"));
        // A model that gives no font for the row passes too, as an unset value turns into a
        // default QFont without strike-out.
        QVERIFY(!m->index(0).data(Qt::FontRole).value<QFont>().strikeOut());
        QVERIFY(plain(m->index(0).data(SaleListModel::SubtitleRole).toString())
                    .endsWith(QStringLiteral("  •  returned 100.00")));
        QVERIFY(screen->list()->isVisible());

        // The next day and an empty one.
        QVERIFY(test::nextResult(screen->query(), [&] { screen->dayBar()->nextButton()->click(); }));
        // The label has no singular, so one sale also reads "1 sales".
        QCOMPARE(plain(screen->countText()->text()), QStringLiteral("1 sales"));
        QVERIFY(test::nextResult(screen->query(), [&] { screen->dayBar()->nextButton()->click(); }));
        // Two clicks lead from 1 March over the day with the 900 sale to 3 March, which has none.
        QCOMPARE(screen->model()->rowCount(), 0);
        QVERIFY(screen->emptyText()->isVisible());
        QCOMPARE(screen->emptyText()->text(), QStringLiteral("No sales on this day"));
        // A day without sales must show a zero amount, not a blank or the figure of the day
        // before.
        QCOMPARE(plain(screen->takingsText()->text()), QStringLiteral("PKR 0.00"));
        QCOMPARE(screen->dayBar()->day().date(), kDay.addDays(2));
        QVERIFY(first.value(QStringLiteral("id")).isValid());
    }

    void altArrowsMoveTheDay_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("leftMoves"); // days Alt+Left moves
        QTest::newRow("English: left is earlier") << QStringLiteral("en") << -1;
        QTest::newRow("Urdu: left is later") << QStringLiteral("ur") << 1;
    }

    // One step left and two steps right end one day on the other side of the start. In English
    // that is -1 + 2 = +1, in Urdu +1 - 2 = -1, hence -leftMoves at the end.
    void altArrowsMoveTheDay()
    {
        QFETCH(QString, lang);
        QFETCH(int, leftMoves);
        Till till({}, QJsonObject{{QStringLiteral("lang"), lang}});
        auto* screen = test::openSection<SalesScreen>(till, QStringLiteral("Sales"));
        // The first key goes to the invoice field, which has the focus on opening; Alt+Left has to
        // move the day there and not the text cursor.
        QVERIFY(screen && screen->invoiceField()->hasFocus());
        const QDate today = screen->dayBar()->day().date();
        QTest::keyClick(screen->invoiceField(), Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(screen->dayBar()->day().date(), today.addDays(leftMoves));
        // Sent to the list this time, since the keys must work whichever of the two widgets has
        // the focus.
        QTest::keyClick(screen->list(), Qt::Key_Right, Qt::AltModifier);
        QTest::keyClick(screen->list(), Qt::Key_Right, Qt::AltModifier);
        QCOMPARE(screen->dayBar()->day().date(), today.addDays(-leftMoves));
    }

    void followsALanguageSwitch()
    {
        Till till;
        const Row p = till.addProduct(QStringLiteral("Atta"), 100);
        const Row sale = test::sellAt(till, QDateTime::currentMSecsSinceEpoch(), {{p, 5}}, 200);
        till.db().voidSale(sale.value(QStringLiteral("id")).toString());
        // One millisecond later keeps this sale newer than the voided one even if both calls read
        // the same clock value, so the voided sale is at index 1 below.
        test::sellAt(till, QDateTime::currentMSecsSinceEpoch() + 1, {{p, 1}}, 100);
        auto* screen = test::openSection<SalesScreen>(till, QStringLiteral("Sales"));
        QCOMPARE(plain(screen->countText()->text()), QStringLiteral("1 sales"));
        till.session->setLang(QStringLiteral("ur"));
        Till::settle();
        // The store has not changed, so this shows that texts already on screen are made again in
        // the new language.
        QCOMPARE(plain(screen->countText()->text()), QStringLiteral("1 فروخت"));
        QVERIFY(screen->model()->index(1).data().toString().endsWith(QStringLiteral("(منسوخ)")));
        QVERIFY(screen->model()->index(1).data(SaleListModel::SubtitleRole).toString().contains(QStringLiteral("نقد")));
        QCOMPARE(screen->invoiceField()->placeholderText(), QStringLiteral("بل نمبر یا رسید اسکین کریں"));
        // Switching back shows that the placeholder follows each change and is not set once.
        till.session->setLang(QStringLiteral("en"));
        Till::settle();
        QCOMPARE(screen->invoiceField()->placeholderText(), QStringLiteral("Invoice no. or scan receipt"));
    }

    void subtitleMarksCreditAndReturns_data()
    {
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("returnQty");
        QTest::addColumn<QString>("ending");
        // The sale is five at 100, so 200 paid leaves 500 - 200 = 300 on credit. The ending is
        // compared with the end of the subtitle, so a bare "Cash" also proves that no mark follows
        // it.
        QTest::newRow("credit sale of 500 with 200 paid") << 200.0 << 0.0 << QStringLiteral("Cash  •  credit 300.00");
        QTest::newRow("paid in full") << 500.0 << 0.0 << QStringLiteral("Cash");
        QTest::newRow("paid in full, one returned") << 500.0 << 1.0 << QStringLiteral("Cash  •  returned 100.00");
        // The return lowers what is owed, yet the mark shows what was owed at the sale.
        QTest::newRow("credit and a return")
            << 200.0 << 1.0 << QStringLiteral("Cash  •  credit 300.00  •  returned 100.00");
        // Here 500 - 499.996 = 0.004 is owed, which would print as 0.00, so no credit mark may
        // appear.
        QTest::newRow("a sliver owed is none") << 499.996 << 0.0 << QStringLiteral("Cash");
    }

    // subtitle() and title() are static and take a store row, so this test needs no screen;
    // listed() reads the row after the return so that it carries the returned amount.
    void subtitleMarksCreditAndReturns()
    {
        QFETCH(double, paid);
        QFETCH(double, returnQty);
        QFETCH(QString, ending);
        Till till;
        const Row p = till.addProduct(QStringLiteral("Ghee"), 100);
        const QString customer = test::addCustomer(till, QStringLiteral("Bilal"));
        const Row sale = test::sellAt(till, test::noonOf(kDay), {{p, 5}}, paid, customer);
        if (returnQty > 0)
            till.db().returnItems(sale.value(QStringLiteral("id")).toString(), {{itemId(sale, till), returnQty}},
                                  QString(), true);
        const QString subtitle = plain(SaleListModel::subtitle(listed(till, sale)));
        // The separator in front of the ending makes sure that the payment method is a part of its
        // own and not the tail of some longer text.
        QVERIFY2(subtitle.endsWith(QStringLiteral("  •  ") + ending), qPrintable(subtitle));
        QVERIFY(subtitle.startsWith(QStringLiteral("01 Mar 12:00  •  ")));
        QCOMPARE(plain(SaleListModel::title(listed(till, sale))),
                 sale.value(QStringLiteral("invoice_no")).toString() + QStringLiteral("  Bilal"));
    }

    // Returns three pieces at 40 in two goes: first 2, worth 80, then the 1 that is left. After
    // that a further return has to be turned down before its dialog opens.
    void returnsInTwoSteps()
    {
        Till till;
        const Row p = till.addProduct(QStringLiteral("Soap"), 40);
        const Row sale = test::sellAt(till, QDateTime::currentMSecsSinceEpoch(), {{p, 3}}, 120);
        const QString item = itemId(sale, till);
        auto* screen = test::openSection<SalesScreen>(till, QStringLiteral("Sales"));
        QCOMPARE(screen->model()->rowCount(), 1);

        SaleDialog* d = screen->_open(screen->model()->rowAt(0));
        QVERIFY(d && d->isVisible());
        ReturnDialog* r = d->_returnDialog();
        QVERIFY(r);
        // Nothing has come back yet, so the line must not mention returns; the second dialog below
        // does show "(returned 2)".
        QVERIFY(!plain(r->soldText(item)->text()).contains(QStringLiteral("returned")));
        QVERIFY(r->restockBox()->isChecked());
        r->field(item)->setText(QStringLiteral("2"));
        // Read before the button is pressed, so the worth has to follow the typed quantity: 2 x 40
        // = 80.
        QCOMPARE(plain(r->worthText()->text()), QStringLiteral("PKR 80.00"));
        r->refundButton()->click();
        Till::settle();
        QVERIFY(!d->isVisible() || QPointer<SaleDialog>(d).isNull());
        QCOMPARE(plain(test::visibleMessage(till)),
                 QStringLiteral("Refunded PKR 80.00: PKR 80.00 paid back from the cash book"));
        // The quantities are keyed by the id of the sale line, not of the product.
        QCOMPARE(till.db().returnedQty(sale.value(QStringLiteral("id")).toString()).value(item), 2.0);

        // The list reads the store again in its own time. Waiting here makes sure that the row
        // opened next already knows about the return.
        QTRY_VERIFY(
            plain(SaleListModel::subtitle(screen->model()->rowAt(0))).endsWith(QStringLiteral("returned 80.00")));
        SaleDialog* again = screen->_open(screen->model()->rowAt(0));
        QCOMPARE(again->returnLines().size(), 1);
        QCOMPARE(plain(again->returnLines().first()), QStringLiteral("Returned 2 x Soap"));
        ReturnDialog* second = again->_returnDialog();
        QVERIFY(plain(second->soldText(item)->text()).endsWith(QStringLiteral("sold 3 x 40.00  (returned 2)")));
        // "All" means what is left, not what was sold: 3 - 2 = 1.
        second->allButton(item)->click();
        QCOMPARE(second->field(item)->text(), QStringLiteral("1"));
        QCOMPARE(second->allButton(item)->toolTip(), QStringLiteral("All"));
        second->refundButton()->click();
        Till::settle();

        // Nothing left: the return dialog does not open.
        SaleDialog* third = screen->_open(listed(till, sale));
        QVERIFY(!third->_returnDialog());
        QCOMPARE(test::visibleMessage(till), QStringLiteral("Everything on this invoice was already returned"));
    }

    // The test sells 2 Tea and 4 Sugar and takes 1 Tea back beforehand, so 1 Tea and 4 Sugar are
    // left. "picked" counts the fields that hold a number above zero, even one that is too large;
    // validate() then judges the amounts.
    void validateMessages_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("picked");
        QTest::newRow("above what is left")
            << QStringLiteral("1.5") << QString() << QStringLiteral("You can return at most 1 of Tea") << 1;
        QTest::newRow("nothing anywhere")
            << QString() << QString() << QStringLiteral("Enter the quantity that comes back") << 0;
        // Zero and negative numbers count as nothing entered, so they get the same message as
        // blank fields.
        QTest::newRow("zero, negative") << QStringLiteral("0") << QStringLiteral("-2")
                                        << QStringLiteral("Enter the quantity that comes back") << 0;
        QTest::newRow("letters") << QStringLiteral("abc") << QStringLiteral(" ")
                                 << QStringLiteral("Enter the quantity that comes back") << 0;
        // Both lines are too high, and the message names the first one in the order of the sale.
        QTest::newRow("first fault in item order")
            << QStringLiteral("2") << QStringLiteral("5") << QStringLiteral("You can return at most 1 of Tea") << 2;
        // The comma is read as a thousands separator, giving 1001. Were the text refused as a
        // number, picked would be 1 and not 2.
        QTest::newRow("second line too many") << QStringLiteral("1") << QStringLiteral("1,001")
                                              << QStringLiteral("You can return at most 4 of Sugar") << 2;
        // Exactly what is left is allowed, and blanks around a number are ignored.
        QTest::newRow("all fine, commas and blanks") << QStringLiteral(" 1 ") << QStringLiteral("4") << QString() << 2;
    }

    void validateMessages()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, message);
        QFETCH(int, picked);
        Till till;
        const Row tea = till.addProduct(QStringLiteral("Tea"), 10);
        const Row sugar = till.addProduct(QStringLiteral("Sugar"), 20);
        const Row sale = test::sellAt(till, QDateTime::currentMSecsSinceEpoch(), {{tea, 2}, {sugar, 4}}, 100);
        const QString teaId = itemId(sale, till, 0), sugarId = itemId(sale, till, 1);
        // This earlier return lowers the limit for Tea to 1 and also leaves a row in sale_returns,
        // so the counts below are compared with a starting value instead of zero.
        till.db().returnItems(sale.value(QStringLiteral("id")).toString(), {{teaId, 1}}, QString(), true);
        auto* screen = test::openSection<SalesScreen>(till, QStringLiteral("Sales"));
        SaleDialog* d = screen->_open(screen->model()->rowAt(0));
        ReturnDialog* r = d->_returnDialog();
        r->field(teaId)->setText(first);
        r->field(sugarId)->setText(second);
        QCOMPARE(r->picked().size(), picked);
        // validate() gives no value when the input is fine; that becomes an empty string here and
        // matches the empty message of the last data row.
        QCOMPARE(plain(r->validate().value_or(QString())), message);
        const int returnsBefore = count(till, "sale_returns");
        r->refundButton()->click();
        Till::settle();
        if (message.isEmpty()) {
            // The store writes one row per returned line, so Tea and Sugar together add two.
            QCOMPARE(count(till, "sale_returns"), returnsBefore + 2);
            return;
        }
        // The message stands in the dialog, which stays; nothing is written.
        QVERIFY(r->isVisible());
        QCOMPARE(plain(r->errorText()->source()), message);
        QCOMPARE(count(till, "sale_returns"), returnsBefore);
        // Typing goes into the Tea field even when Sugar caused the message, so a change in either
        // field has to clear it.
        QTest::keyClicks(r->field(teaId), QStringLiteral("1")); // typing clears the message
        QVERIFY(r->errorText()->source().isEmpty());
        QVERIFY(!r->errorText()->isVisible());
    }

    // Five Rice at 100 make 500. A return first lowers what the customer still owes, and only the
    // part above that is paid back in cash. With 200 paid, 300 is owed: returning 3 (300) takes no
    // cash, while returning 4 (400) takes 300 off the balance and pays 400 - 300 = 100.
    void returnMessages_data()
    {
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("qty");
        QTest::addColumn<bool>("exchange");
        QTest::addColumn<QString>("message");
        QTest::addColumn<double>("cashOut");
        QTest::newRow("credit sale, all off the balance")
            << 200.0 << 3.0 << false
            << QStringLiteral("Refunded PKR 300.00: PKR 300.00 taken off the customer's balance") << 0.0;
        QTest::newRow("credit sale, cash part first")
            << 200.0 << 4.0 << false
            << QStringLiteral("Refunded PKR 400.00: PKR 100.00 paid back from the cash book, PKR 300.00 taken off the "
                              "customer's balance")
            << 100.0;
        // Paid in full, so nothing is owed and the whole 100 comes out of the cash book.
        QTest::newRow("exchange on a paid sale")
            << 500.0 << 1.0 << true
            << QStringLiteral("Returned PKR 100.00 (PKR 100.00 paid back from the cash book). Now sell the replacement "
                              "items on the Sell screen as a normal sale.")
            << 100.0;
    }

    void returnMessages()
    {
        QFETCH(double, paid);
        QFETCH(double, qty);
        QFETCH(bool, exchange);
        QFETCH(QString, message);
        QFETCH(double, cashOut);
        Till till;
        const Row p = till.addProduct(QStringLiteral("Rice"), 100);
        const QString customer = test::addCustomer(till, QStringLiteral("Ayesha"));
        const Row sale = test::sellAt(till, QDateTime::currentMSecsSinceEpoch(), {{p, 5}}, paid, customer);
        const QString item = itemId(sale, till);
        auto* screen = test::openSection<SalesScreen>(till, QStringLiteral("Sales"));
        SaleDialog* d = screen->_open(screen->model()->rowAt(0));
        ReturnDialog* r = d->_returnDialog();
        // The note about credit exists only for a sale that was not paid in full; otherwise the
        // pointer is null.
        QCOMPARE(r->creditNote() != nullptr, paid < 500);
        r->field(item)->setText(qtyText(qty));
        (exchange ? r->exchangeButton() : r->refundButton())->click();
        Till::settle();
        QCOMPARE(plain(test::visibleMessage(till)), message);
        // SUM over no rows is NULL in SQL, so COALESCE turns the case without a refund entry into
        // the expected 0.
        QCOMPARE(till.db()
                     .scalar(QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM cash_entries WHERE category = "
                                            "'refund'"))
                     .toDouble(),
                 cashOut);
        ToastBar* shown = nullptr;
        for (ToastBar* m : till.root->findChildren<ToastBar*>())
            if (m->isVisible())
                shown = m;
        QVERIFY(shown);
        // Only an exchange offers a next step, so a plain refund must leave the message without a
        // button.
        QCOMPARE(shown->actionButton() != nullptr, exchange);
        // Opens the sale from a fresh store row, so the check does not depend on the list having
        // caught up with the return.
        SaleDialog* after = screen->_open(listed(till, sale));
        QCOMPARE(plain(after->returnLines().value(0)), QStringLiteral("Returned ") + qtyText(qty)
                                                           + QStringLiteral(" x Rice")
                                                           + (exchange ? QStringLiteral(" (exchange)") : QString()));
    }

    // Follows the exchange through to its end: the button in the message has to bring up the Sell
    // screen, where the replacement is sold as a sale of its own.
    void exchangeLeadsToTheSellScreen()
    {
        Till till;
        const Row p = till.addProduct(QStringLiteral("Shoes"), 1500);
        const Row sale = test::sellAt(till, QDateTime::currentMSecsSinceEpoch(), {{p, 1}}, 1500);
        auto* screen = test::openSection<SalesScreen>(till, QStringLiteral("Sales"));
        ReturnDialog* r = screen->_open(screen->model()->rowAt(0))->_returnDialog();
        r->allButton(itemId(sale, till))->click();
        r->exchangeButton()->click();
        Till::settle();
        ToastBar* shown = nullptr;
        for (ToastBar* m : till.root->findChildren<ToastBar*>())
            if (m->isVisible())
                shown = m;
        // Checked before use, as both pointers are null when no message with a button came up.
        QVERIFY(shown && shown->actionButton());
        QCOMPARE(shown->actionButton()->text(), QStringLiteral("Sell"));
        shown->actionButton()->click();
        Till::settle();
        QVERIFY(till.root->findChild<PosScreen*>() && till.root->findChild<PosScreen*>()->isVisible());
    }

    // Four at 50 make 200, and one has already been refunded, so the void pays back 200 - 50 = 150
    // and no second time for the returned piece.
    void voidAfterACashRefund()
    {
        Till till;
        const Row p = till.addProduct(QStringLiteral("Oil"), 50);
        const Row sale = test::sellAt(till, QDateTime::currentMSecsSinceEpoch(), {{p, 4}}, 200);
        till.db().returnItems(sale.value(QStringLiteral("id")).toString(), {{itemId(sale, till), 1}}, QString(), true);
        auto* screen = test::openSection<SalesScreen>(till, QStringLiteral("Sales"));
        SaleDialog* d = screen->_open(screen->model()->rowAt(0));
        QVERIFY(d->voidButton() && d->returnButton());

        // Answering no has to leave the store as it was and the dialog open.
        setNextConfirmAnswer(false);
        QVERIFY(!d->askVoid());
        QCOMPARE(count(till, "sale_voids"), 0);
        QVERIFY(d->isVisible());

        setNextConfirmAnswer(true);
        // nextResult() starts listening before it runs the action, so a result that comes during
        // askVoid() still counts. The inner QVERIFY returns from the lambda alone: a failure there
        // is recorded, but the test goes on.
        QVERIFY(test::nextResult(screen->query(), [&] { QVERIFY(d->askVoid()); }));
        const std::optional<ConfirmQuestion> asked = confirmAsked();
        QVERIFY(asked);
        QCOMPARE(asked->title, QStringLiteral("Void this sale?"));
        QCOMPARE(asked->action, QStringLiteral("Void sale"));
        QCOMPARE(plain(asked->message),
                 QStringLiteral("Stock is returned, 150.00 is refunded from the cash book (the rest was already paid "
                                "back in returns), and the sale is removed from reports and customer credit. This "
                                "cannot be undone."));
        QCOMPARE(test::visibleMessage(till), QStringLiteral("Sale voided"));
        // The earlier return has its own cash entry, so the note's beginning is used to pick the
        // one written by the void.
        QCOMPARE(till.db().scalar(QStringLiteral("SELECT amount FROM cash_entries WHERE note LIKE 'Void%'")).toDouble(),
                 150.0);
        QVERIFY(screen->model()->index(0).data(SaleListModel::VoidedRole).toBool());
        // The row is still listed, as the line above shows, but it no longer counts as a sale.
        QCOMPARE(plain(screen->countText()->text()), QStringLiteral("0 sales"));

        // Voided: no return or void, the red mark instead; a reprint still works.
        SaleDialog* voided = screen->_open(screen->model()->rowAt(0));
        // The buttons are not made at all for a voided sale, so the getters give null; code that
        // uses them has to test for that.
        QVERIFY(!voided->returnButton() && !voided->voidButton());
        QVERIFY(voided->voidedLabel() && voided->voidedLabel()->isVisible());
        QVERIFY(voided->printButton()->isVisible());
    }

    // With nothing returned, the message must leave out the bracket about earlier refunds and name
    // the full 120. voidMessage() is static, so no dialog is needed.
    void voidWithoutReturnsSaysNoMoreThanThat()
    {
        Till till;
        const Row p = till.addProduct(QStringLiteral("Milk"), 120);
        const Row sale = test::sellAt(till, QDateTime::currentMSecsSinceEpoch(), {{p, 1}}, 120);
        QCOMPARE(
            plain(SaleDialog::voidMessage(listed(till, sale), {})),
            QStringLiteral("Stock is returned, 120.00 is refunded from the cash book, and the sale is removed from "
                           "reports and customer credit. This cannot be undone."));
    }

    // One permission covers both ways to undo a sale: without "void" the return button is missing
    // too.
    void withoutTheVoidPermission_data()
    {
        QTest::addColumn<QString>("perms");
        QTest::addColumn<bool>("mayUndo");
        QTest::newRow("cashier") << QStringLiteral("sell,customers") << false;
        QTest::newRow("with void") << QStringLiteral("sell,void") << true;
    }

    void withoutTheVoidPermission()
    {
        QFETCH(QString, perms);
        QFETCH(bool, mayUndo);
        Till till({perms});
        const Row p = till.addProduct(QStringLiteral("Eggs"), 30);
        test::sellAt(till, QDateTime::currentMSecsSinceEpoch(), {{p, 1}}, 30);
        auto* screen = test::openSection<SalesScreen>(till, QStringLiteral("Sales"));
        QVERIFY(screen);
        SaleDialog* d = screen->_open(screen->model()->rowAt(0));
        QCOMPARE(screen->_open(screen->model()->rowAt(0)), d); // a double click opens it once
        QCOMPARE(d->returnButton() != nullptr, mayUndo);
        QCOMPARE(d->voidButton() != nullptr, mayUndo);
        QVERIFY(!d->voidedLabel());
        QVERIFY(d->printButton()->isVisible() && d->closeButton()->isVisible());
        // The question would be answered with yes, so for the cashier the refusal has to come from
        // askVoid() itself and not just from the missing button.
        setNextConfirmAnswer(true);
        QCOMPARE(d->askVoid(), mayUndo);
        QCOMPARE(count(till, "sale_voids"), mayUndo ? 1 : 0);
    }

    void refusedReturnLeavesStoreAndDialog()
    {
        Till till;
        const Row p = till.addProduct(QStringLiteral("Salt"), 25);
        const Row sale = test::sellAt(till, QDateTime::currentMSecsSinceEpoch(), {{p, 2}}, 50);
        auto* screen = test::openSection<SalesScreen>(till, QStringLiteral("Sales"));
        SaleDialog* d = screen->_open(screen->model()->rowAt(0));
        ReturnDialog* r = d->_returnDialog();
        r->field(itemId(sale, till))->setText(QStringLiteral("1"));
        // Another till voids the sale while the return is being typed.
        till.db().voidSale(sale.value(QStringLiteral("id")).toString());
        // Counted after the void, because the void writes its own stock moves and cash entries;
        // from here on the refused return must add none.
        const int moves = count(till, "stock_moves"), cash = count(till, "cash_entries");
        r->refundButton()->click();
        Till::settle();
        QCOMPARE(count(till, "sale_returns"), 0);
        QCOMPARE(count(till, "stock_moves"), moves);
        QCOMPARE(count(till, "cash_entries"), cash);
        // The sale dialog stays open after the refusal, and the reason is shown as a message on
        // the main window.
        QVERIFY(d->isVisible());
        QCOMPARE(test::visibleMessage(till), QStringLiteral("This sale was voided"));
    }

    void refusedVoidLeavesTheDialog()
    {
        Till till;
        const Row p = till.addProduct(QStringLiteral("Flour"), 25);
        test::sellAt(till, QDateTime::currentMSecsSinceEpoch(), {{p, 2}}, 50);
        auto* screen = test::openSection<SalesScreen>(till, QStringLiteral("Sales"));
        Row gone = screen->model()->rowAt(0);
        // The row is otherwise a real one, so the dialog opens as usual and the refusal comes when
        // the void reaches the store.
        gone.insert(QStringLiteral("id"), newId()); // a sale the store does not hold
        SaleDialog* d = screen->_open(gone);
        setNextConfirmAnswer(true);
        QVERIFY(!d->askVoid());
        QVERIFY(d->isVisible());
        QCOMPARE(count(till, "sale_voids"), 0);
        // Asks only that the person is told something; the wording is left open.
        QVERIFY(!test::visibleMessage(till).isEmpty());
    }

    void findsASaleByItsInvoiceNumber()
    {
        Till till;
        const Row p = till.addProduct(QStringLiteral("Daal"), 90);
        const Row old = test::sellAt(till, test::noonOf(kDay), {{p, 1}}, 90);
        auto* screen = test::openSection<SalesScreen>(till, QStringLiteral("Sales"));
        QVERIFY(screen->invoiceField()->hasFocus());
        // The sale lies on kDay, so the list of the current day starts empty and the row found
        // later can only come from the search.
        QCOMPARE(screen->model()->rowCount(), 0);

        // Typed in lower case, or by a scanner that ends with Enter.
        QVERIFY(test::nextResult(screen->query(), [&] {
            QTest::keyClicks(screen->invoiceField(), old.value(QStringLiteral("invoice_no")).toString().toLower());
            QTest::keyClick(screen->invoiceField(), Qt::Key_Return);
        }));
        // Finding the invoice moves the whole screen to the day of the sale, so the list behind
        // the dialog matches it.
        QCOMPARE(screen->dayBar()->day().date(), kDay);
        QVERIFY(screen->openDialog() && screen->openDialog()->isVisible());
        QCOMPARE(screen->openDialog()->sale().value(QStringLiteral("id")), old.value(QStringLiteral("id")));
        // The field is emptied after a hit, so the next scan does not get added to the old number.
        QVERIFY(screen->invoiceField()->text().isEmpty());
        QCOMPARE(screen->model()->rowCount(), 1);
        screen->openDialog()->close();

        // An unknown number shows a message and leaves the chosen day alone.
        screen->findInvoice(QStringLiteral("991231-XYZ-001"));
        QCOMPARE(plain(test::visibleMessage(till)), QStringLiteral("No sale with invoice number 991231-XYZ-001"));
        QCOMPARE(screen->dayBar()->day().date(), kDay);
    }

    void reprintReachesThePrinter()
    {
        // Needs a real print queue, so a machine without one skips the test instead of failing it.
        if (!QPrinterInfo::availablePrinterNames().contains(test::cupsQueue()))
            QSKIP("no CUPS test queue here; scripts/test sets one up");
        Till till;
        till.session->setPrinter(PrinterChoice{.mode = QStringLiteral("direct"), .name = test::cupsQueue()});
        const Row p = till.addProduct(QStringLiteral("Biscuits"), 50);
        const QString customer = test::addCustomer(till, QStringLiteral("Hamza"));
        // The total is 150 and 500 is handed over, so there was change of 350 at the sale. That
        // makes the check below meaningful, as the reprint must not mention any change.
        const Row sale = test::sellAt(till, QDateTime::currentMSecsSinceEpoch(), {{p, 3}}, 500, customer);
        auto* screen = test::openSection<SalesScreen>(till, QStringLiteral("Sales"));
        SaleDialog* d = screen->_open(screen->model()->rowAt(0));
        d->printButton()->click();
        // The job is looked up by the invoice number, which therefore has to be part of the
        // printed text.
        const QString text = test::printedJobText(sale.value(QStringLiteral("invoice_no")).toString());
        QVERIFY2(!text.isEmpty(), "the receipt reached the queue");
        // A reprint has no tendered amount: the paid line, not cash received and change.
        QVERIFY(text.contains(QStringLiteral("Paid (Cash)")));
        QVERIFY(!text.contains(QStringLiteral("Change returned")));
        QVERIFY(text.contains(QStringLiteral("Hamza")));
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc include after it must
// stay, because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestSalesScreen)
#include "tst_sales_screen.moc"
