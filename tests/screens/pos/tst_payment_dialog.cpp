/*
 * Checks taking payment at two levels. Some tests build the dialog directly, or get it from
 * forBill(), and read its amount, status, error and result; the others go through the bill panel's
 * _checkout() and then read the sales table, the cart and the toast. In those, the answer to the
 * dialog is handed to onDialog() first, because _checkout() returns only after the dialog has been
 * dealt with. Most cases share the worked bill's total of 227.70, so change, credit and rounding
 * can be followed from one number.
 */
#include "core/cart/cart_state.h"
#include "core/i18n/translate.h"
#include "screens/customers_screen/customer_form.h"
#include "screens/payment_flow/payment_dialog.h"
#include "screens/pos_screen/cart_panel.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/shots.h"
#include "screens/till_fixture.h"
#include "screens/ui/toast_bar.h"
#include "support/cups_queue.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

using namespace tovik;
using tovik::test::Till;

namespace {

// Saves the customer and puts the id the store gave it into the returned row, so a test can
// compare that id with the dialog's result or the sale's customer_id.
Row addCustomer(Till& till, const QString& name)
{
    Row c{{QStringLiteral("name"), name},
          {QStringLiteral("phone"), QStringLiteral("0300")},
          {QStringLiteral("deleted"), 0}};
    c.insert(QStringLiteral("id"), till.db().saveCustomer(c));
    return c;
}

// Answers the text of the first visible toast, or an empty string when there is none. Isolate
// marks are left in, so a caller comparing with plain text strips them first.
QString visibleMessage(Till& till)
{
    for (ToastBar* m : till.root->findChildren<ToastBar*>())
        if (m->isVisible())
            return m->message();
    return {};
}

// Shows the till on its sell screen, wide, and answers the bill's panel.
CartPanel* openSell(Till& till)
{
    till.show(1280, 800);
    // The section is picked by its position, so this index has to change if the order of the
    // sections does.
    till.home()->select(1); // "Sell"
    Till::settle();
    return till.root->findChild<CartPanel*>();
}

} // namespace

class TestPaymentDialog : public QObject {
    Q_OBJECT

private slots:
    void quickAmounts_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<QList<double>>("expected");
        // The suggestions are round sums above the total, smallest first, and the total itself is
        // not among them: 1000 gives 5000 and 10000, and an empty bill gives none.
        QTest::newRow("227.70") << 227.70 << QList<double>{250, 300, 500, 1000};
        QTest::newRow("1000") << 1000.0 << QList<double>{5000, 10000};
        QTest::newRow("0") << 0.0 << QList<double>{};
        // 50 falls 0.002 short of this total, so the first suggestion is 100.
        QTest::newRow("just above a note") << 50.002 << QList<double>{100, 500, 1000, 5000};
    }

    void quickAmounts()
    {
        QFETCH(double, total);
        QFETCH(QList<double>, expected);
        QCOMPARE(PaymentDialog::_quick(total), expected);
    }

    void opensWithTheTotalSelected()
    {
        Till till;
        PaymentDialog d(*till.session, 227.70);
        QCOMPARE(d.amountField()->text(), QStringLiteral("227.70"));
        // The total has to be selected, not just shown: the first key the cashier presses then
        // replaces it instead of adding digits to it.
        QCOMPARE(d.amountField()->selectedText(), QStringLiteral("227.70"));
        QCOMPARE(d.statusTitle(), QStringLiteral("Paid in full  ✓"));
        QStringList quick;
        for (QPushButton* b : d.quickButtons())
            quick << b->text();
        // Button labels group their thousands, as in "1,000", and "Exact" stands in front of the
        // suggested sums.
        QCOMPARE(quick, (QStringList{QStringLiteral("Exact"), QStringLiteral("250"), QStringLiteral("300"),
                                     QStringLiteral("500"), QStringLiteral("1,000")}));
        // Moves the field off the total first; otherwise the click on "Exact" could do nothing and
        // the check would still pass.
        d.amountField()->setText(QStringLiteral("12"));
        d.quickButtons().first()->click();
        QCOMPARE(d.amountField()->text(), QStringLiteral("227.70"));
        // Index 2 is 300, since "Exact" is 0 and 250 is 1.
        d.quickButtons()[2]->click();
        QCOMPARE(d.amountField()->text(), QStringLiteral("300"));
        QVERIFY(!d.printBox()->isChecked()); // "auto_print" is off by default
    }

    void statusFollowsTheAmount_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("button");
        // The amount shown is the gap between typed and total: 300 - 227.70 = 72.30 to give back,
        // and in the next row 227.70 - 100 = 127.70 still owed. Only change is repeated on the
        // button.
        QTest::newRow("change") << QStringLiteral("300") << QStringLiteral("Return to customer")
                                << QStringLiteral("PKR 72.30") << QStringLiteral("Complete  •  return 72.30");
        QTest::newRow("credit") << QStringLiteral("100") << QStringLiteral("Remaining on credit")
                                << QStringLiteral("PKR 127.70") << QStringLiteral("Complete sale");
        // A gap of up to 0.004 either way counts as paid in full: 227.697 is 0.003 short and
        // 227.704 is 0.004 over, and neither shows an amount.
        QTest::newRow("within 0.004 below") << QStringLiteral("227.697") << QStringLiteral("Paid in full  ✓")
                                            << QString() << QStringLiteral("Complete sale");
        QTest::newRow("within 0.004 above") << QStringLiteral("227.704") << QStringLiteral("Paid in full  ✓")
                                            << QString() << QStringLiteral("Complete sale");
        // An empty field counts as nothing paid, so the whole 227.70 is left on credit.
        QTest::newRow("nothing typed") << QString() << QStringLiteral("Remaining on credit")
                                       << QStringLiteral("PKR 227.70") << QStringLiteral("Complete sale");
    }

    void statusFollowsTheAmount()
    {
        QFETCH(QString, typed);
        QFETCH(QString, title);
        QFETCH(QString, amount);
        QFETCH(QString, button);
        Till till;
        PaymentDialog d(*till.session, 227.70);
        d.amountField()->selectAll();
        QTest::keyClicks(d.amountField(), typed);
        // Typing an empty string presses no key, so the selected total would still be in the
        // field; the "nothing typed" row needs it cleared.
        if (typed.isEmpty())
            d.amountField()->clear();
        QCOMPARE(d.statusTitle(), title);
        QCOMPARE(withoutIsolates(d.statusAmount()), amount);
        QCOMPARE(withoutIsolates(d.completeButton()->text()), button);
    }

    void creditNeedsACustomer()
    {
        Till till;
        const Row c = addCustomer(till, QStringLiteral("Bilal"));
        PaymentDialog d(*till.session, 227.70);
        d.amountField()->setText(QStringLiteral("100"));
        d.complete();
        // A refused completion leaves no result, which is how a caller can tell it from a finished
        // one.
        QVERIFY(!d.result());
        QCOMPARE(d.error(), QStringLiteral("Select a customer to sell on credit"));
        // Typing clears the message.
        QTest::keyClick(d.amountField(), Qt::Key_0);
        QVERIFY(d.error().isEmpty());
        // The key typed above turned 100 into 1000, more than the total. The amount goes back to
        // 100 so that this is a credit sale again, now with a customer.
        d.amountField()->setText(QStringLiteral("100"));
        d.setCustomer(c);
        d.complete();
        QVERIFY(d.result());
        QCOMPARE(d.result()->paid, 100.0);
        // The ids are compared, which ties the result to the stored customer and not merely to
        // someone with the same name.
        QCOMPARE(d.result()->customer->value(QStringLiteral("id")), c.value(QStringLiteral("id")));
    }

    // The till keeps one dialog per window: the next bill finds nothing of the last one.
    void nextBillStartsAfresh_data()
    {
        QTest::addColumn<bool>("completed");
        QTest::newRow("after a credit sale") << true;
        QTest::newRow("after a refused credit sale, cancelled") << false;
    }
    // Leaves as much behind in the first bill as it can, through either ending, then asks for a
    // dialog for the next bill and checks field by field that it starts from the defaults.
    void nextBillStartsAfresh()
    {
        QFETCH(bool, completed);
        Till till;
        const Row c = addCustomer(till, QStringLiteral("Bilal"));
        till.show(1280, 800);
        PaymentDialog* first = PaymentDialog::forBill(*till.session, 227.70, till.root.get());
        first->show();
        // The customer list fills after the dialog opens, so this waits for its two entries: the
        // walk-in one at index 0 and Bilal.
        QTRY_COMPARE(first->customerBox()->count(), 2);
        // Method, print box and amount are all moved off their defaults here, so a value carried
        // over to the next bill would show below.
        first->setMethod(QStringLiteral("Card"));
        first->printBox()->setChecked(true);
        first->amountField()->setText(QStringLiteral("100"));
        first->complete(); // no customer: refused, with a message
        QVERIFY(!first->error().isEmpty());
        if (completed) {
            first->setCustomer(c);
            first->complete();
            QVERIFY(first->result());
        } else {
            // Cancelling straight after the refusal means the error is still set when the dialog
            // is put away.
            first->reject();
        }
        first->hide();

        PaymentDialog* next = PaymentDialog::forBill(*till.session, 1000, till.root.get());
        // Must be the same object. If forBill() made a new dialog here, the checks below would
        // pass without showing that anything was reset.
        QCOMPARE(next, first);
        QVERIFY(!next->result());
        QVERIFY(next->error().isEmpty());
        QCOMPARE(next->method(), QStringLiteral("Cash"));
        QCOMPARE(next->customerBox()->currentIndex(), 0);
        QVERIFY(!next->printBox()->isChecked());
        QCOMPARE(next->total(), 1000.0);
        // The field takes the plain number, with no grouping and no decimals for a whole sum,
        // while the label below shows the same total as "PKR 1,000.00".
        QCOMPARE(next->amountField()->text(), QStringLiteral("1000"));
        QCOMPARE(next->amountField()->selectedText(), QStringLiteral("1000"));
        QCOMPARE(next->statusTitle(), QStringLiteral("Paid in full  ✓"));
        QCOMPARE(withoutIsolates(next->findChild<QLabel*>(QStringLiteral("payTotal"))->text()),
                 QStringLiteral("PKR 1,000.00"));
        QStringList quick;
        for (QPushButton* b : next->quickButtons()) {
            // The dialog is not on screen at this point, so isVisible() would be false for its
            // buttons. isVisibleTo() asks whether a button would show along with the dialog, which
            // catches one left hidden by the earlier bill.
            QVERIFY(b->isVisibleTo(next));
            quick << b->text();
        }
        // Three buttons now, where the 227.70 bill had five; the extra ones must not linger.
        QCOMPARE(quick, (QStringList{QStringLiteral("Exact"), QStringLiteral("5,000"), QStringLiteral("10,000")}));
        // "Exact" has to follow the new total; a button still tied to the first bill would write
        // 227.70.
        next->quickButtons().first()->click();
        QCOMPARE(next->amountField()->text(), QStringLiteral("1000"));
        // Walk-in again: a bill of 1000 paid with 100 needs a customer once more.
        next->amountField()->setText(QStringLiteral("100"));
        next->complete();
        QCOMPARE(next->error(), QStringLiteral("Select a customer to sell on credit"));
    }

    // The second bill's dialog is laid out as a new one would be, in either language and theme
    // (the pictures show the first and the second opening, and the sell screen after a sale).
    void reusedDialogLooksNew_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("theme");
        for (const char* lang : {"en", "ur"})
            for (const char* theme : {"light", "dark"})
                QTest::addRow("%s-%s", lang, theme) << QString::fromLatin1(lang) << QString::fromLatin1(theme);
    }
    // Opens the dialog for two bills in a row through the panel and records where the named
    // widgets sit the second time, then builds a separate dialog for the same bill and compares
    // the two layouts.
    void reusedDialogLooksNew()
    {
        QFETCH(QString, lang);
        QFETCH(QString, theme);
        Till till({}, QJsonObject{{QStringLiteral("theme"), theme}, {QStringLiteral("lang"), lang}});
        till.fillWorkedBill(true);
        addCustomer(till, QStringLiteral("بلال احمد"));
        CartPanel* panel = openSell(till);
        const QString tag = lang + QLatin1Char('-') + theme;
        test::onDialog<PaymentDialog>([&](PaymentDialog* d) {
            // Waits for the customers to arrive so that the picture shows the filled list.
            QTRY_COMPARE(d->customerBox()->count(), 2);
            QTest::keyClicks(d->amountField(), QStringLiteral("300"));
            Till::settle(50);
            test::saveShot(d, QStringLiteral("payment-first-") + tag);
            d->complete();
        });
        QVERIFY(panel->_checkout());
        Till::settle(100);
        test::saveShot(till.root.get(), QStringLiteral("sell-after-sale-") + tag);

        // The next bill: 1000 without tax, fewer suggested amounts than the last one had.
        till.session->setPref(QStringLiteral("tax_rate"), QStringLiteral("0"));
        const Row big = till.addProduct(QStringLiteral("Ghee 5kg"), 1000);
        till.ctx->cart().add(big);
        // Guards the setup: the second bill must offer two sums where 227.70 offered four, so that
        // the reused dialog really has to drop buttons.
        QCOMPARE(PaymentDialog::_quick(till.ctx->cart().total()).size(), 2);
        QMap<QString, QRect> reused;
        test::onDialog<PaymentDialog>([&](PaymentDialog* d) {
            Till::settle(50);
            test::saveShot(d, QStringLiteral("payment-second-") + tag);
            // The key is the object name plus the number of entries so far, so a widget visited
            // fourth gets the suffix 3. Widgets sharing a name stay apart, and one missing or out
            // of order changes the keys that follow.
            for (QWidget* w : d->findChildren<QWidget*>())
                if (!w->objectName().isEmpty() && w->isVisibleTo(d))
                    reused.insert(w->objectName() + QString::number(reused.size()), w->geometry());
            // Only the size is recorded, because where the window stands on the screen may differ
            // between the two.
            reused.insert(QStringLiteral("dialog"), QRect(QPoint(), d->size()));
            d->reject();
        });
        QVERIFY(!panel->_checkout());
        // Built directly rather than through forBill(), so it cannot be the kept dialog. The
        // cancelled checkout left the Ghee in the cart, so the total is still 1000.
        PaymentDialog fresh(*till.session, till.ctx->cart().total(), till.root.get());
        fresh.show();
        Till::settle(50);
        QMap<QString, QRect> made;
        for (QWidget* w : fresh.findChildren<QWidget*>())
            if (!w->objectName().isEmpty() && w->isVisibleTo(&fresh))
                made.insert(w->objectName() + QString::number(made.size()), w->geometry());
        made.insert(QStringLiteral("dialog"), QRect(QPoint(), fresh.size()));
        // The same widgets, each where a new dialog has it; a reused window may come back one
        // pixel taller than a new one, which moves nothing a person sees.
        QCOMPARE(reused.keys(), made.keys());
        // Position and size may each differ by one pixel: a height of 481 against 480 passes, 482
        // does not.
        const auto near = [](const QRect& a, const QRect& b) {
            return qAbs(a.x() - b.x()) <= 1 && qAbs(a.y() - b.y()) <= 1 && qAbs(a.width() - b.width()) <= 1
                   && qAbs(a.height() - b.height()) <= 1;
        };
        // The keys were found equal above, so each lookup in the reused map finds a real entry and
        // not an empty rectangle.
        for (auto it = made.cbegin(); it != made.cend(); ++it)
            QVERIFY2(near(reused.value(it.key()), it.value()),
                     qPrintable(it.key()
                                + QStringLiteral(": %1,%2 %3x%4 reused, %5,%6 %7x%8 new")
                                      .arg(reused.value(it.key()).x())
                                      .arg(reused.value(it.key()).y())
                                      .arg(reused.value(it.key()).width())
                                      .arg(reused.value(it.key()).height())
                                      .arg(it.value().x())
                                      .arg(it.value().y())
                                      .arg(it.value().width())
                                      .arg(it.value().height())));
    }

    void dialogFollowsTheLanguage()
    {
        Till till;
        till.show(1280, 800);
        PaymentDialog* english = PaymentDialog::forBill(*till.session, 50, till.root.get());
        QCOMPARE(english->quickButtons().first()->text(), QStringLiteral("Exact"));
        // A QPointer turns null when its object is destroyed, so the check below can tell that the
        // English dialog is gone without touching it. The plain pointer must not be used after the
        // language changes.
        QPointer<PaymentDialog> kept(english);
        till.session->setLang(QStringLiteral("ur"));
        Till::settle();
        PaymentDialog* urdu = PaymentDialog::forBill(*till.session, 50, till.root.get());
        QVERIFY(!kept); // the English one is not kept beside it
        QCOMPARE(urdu->quickButtons().first()->text(), tovik::tr(QStringLiteral("Exact")));
        // Needed beside the check above, which would also pass if the translation simply gave back
        // the English word.
        QVERIFY(urdu->quickButtons().first()->text() != QStringLiteral("Exact"));
        // tr() is called without a session, so the language reaches beyond this till; the tests
        // that follow compare English texts.
        till.session->setLang(QStringLiteral("en"));
    }

    void checkoutStoresTheSale_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("withCustomer");
        QTest::addColumn<QString>("method");
        QTest::addColumn<double>("paid");
        QTest::addColumn<QString>("tail"); // of the confirmation
        // The sale records what was kept, not what was handed over: 300 tendered for 227.70 is
        // stored as 227.70 paid, and the other 72.30 appears only in the confirmation.
        QTest::newRow("300 tendered") << QStringLiteral("300") << false << QStringLiteral("Cash") << 227.70
                                      << QStringLiteral(" saved  •  Return PKR 72.30 to customer");
        QTest::newRow("100 on credit") << QStringLiteral("100") << true << QStringLiteral("Cash") << 100.0
                                       << QStringLiteral(" saved");
        QTest::newRow("0, all on credit")
            << QStringLiteral("0") << true << QStringLiteral("Wallet") << 0.0 << QStringLiteral(" saved");
        // Counts as paid in full, so no customer is needed, yet the stored amount is the 227.697
        // typed and is not rounded up to the total.
        QTest::newRow("within 0.004") << QStringLiteral("227.697") << false << QStringLiteral("Cash") << 227.697
                                      << QStringLiteral(" saved");
        // Nothing is typed here, so the total the dialog opened with is what gets paid.
        QTest::newRow("card, exact") << QString() << false << QStringLiteral("Card") << 227.70
                                     << QStringLiteral(" saved");
    }

    void checkoutStoresTheSale()
    {
        QFETCH(QString, typed);
        QFETCH(bool, withCustomer);
        QFETCH(QString, method);
        QFETCH(double, paid);
        QFETCH(QString, tail);
        Till till;
        till.fillWorkedBill(true);
        const Row customer = addCustomer(till, QStringLiteral("Bilal"));
        CartPanel* panel = openSell(till);
        QVERIFY(panel);
        test::onDialog<PaymentDialog>([&](PaymentDialog* d) {
            if (!typed.isEmpty())
                QTest::keyClicks(d->amountField(), typed); // replaces the selected total
            d->setMethod(method);
            if (withCustomer) {
                QTRY_COMPARE(d->customerBox()->count(), 2); // from the store
                d->customerBox()->setCurrentIndex(1);
                // Setting the index from code does not emit activated(), which Qt sends only when
                // a person picks an entry, so the test sends it to stand for the cashier's choice.
                emit d->customerBox()->activated(1);
            }
            d->completeButton()->click();
        });
        QVERIFY(panel->_checkout());
        QVERIFY(till.ctx->cart().isEmpty());
        const Rows sales = till.db().select(QStringLiteral("SELECT * FROM sales"));
        QCOMPARE(sales.size(), 1);
        const Row& s = sales.first();
        // Sums are stored as floating point, so they are compared within a tiny margin instead of
        // exactly.
        QVERIFY(qAbs(s.value(QStringLiteral("total")).toDouble() - 227.70) < 1e-9);
        QVERIFY(qAbs(s.value(QStringLiteral("paid")).toDouble() - paid) < 1e-9);
        QCOMPARE(s.value(QStringLiteral("payment_method")).toString(), method);
        // A walk-in sale has no customer id, which reads back as an empty string.
        QCOMPARE(s.value(QStringLiteral("customer_id")).toString(),
                 withCustomer ? customer.value(QStringLiteral("id")).toString() : QString());
        QCOMPARE(withoutIsolates(visibleMessage(till)),
                 QStringLiteral("Sale ") + s.value(QStringLiteral("invoice_no")).toString() + tail);
        // Sync was asked to count the new rows.
        QVERIFY(till.ctx->sync().pending() > 0 || till.ctx->sync().busy());
    }

    void paidSaleIsStoredWhenTheTillLocksMeanwhile()
    {
        // A sync may lock the till while the customer pays; the money was taken all the same.
        Till till;
        till.fillWorkedBill(true);
        CartPanel* panel = openSell(till);
        QVERIFY(panel);
        test::onDialog<PaymentDialog>([&](PaymentDialog* d) {
            // The lock comes while the dialog is open, between starting the checkout and
            // completing it, so the sale is written by a till that is already locked.
            till.session->lock();
            d->completeButton()->click();
        });
        QVERIFY(panel->_checkout());
        QCOMPARE(till.db().scalar(QStringLiteral("SELECT count(*) FROM sales")).toInt(), 1);
        QVERIFY(till.ctx->cart().isEmpty());
    }

    void cardSalePrintsItsReceipt()
    {
        // Skips instead of failing where the test queue is not installed, since the check reads
        // back what really reached a printer queue.
        if (!QPrinterInfo::availablePrinterNames().contains(test::cupsQueue()))
            QSKIP("no CUPS test queue here; scripts/test sets one up");
        Till till;
        till.fillWorkedBill(true);
        till.session->setPrinter(PrinterChoice{.mode = QStringLiteral("direct"), .name = test::cupsQueue()});
        CartPanel* panel = openSell(till);
        test::onDialog<PaymentDialog>([](PaymentDialog* d) {
            d->setMethod(QStringLiteral("Card"));
            d->printBox()->setChecked(true);
            d->complete();
        });
        QVERIFY(panel->_checkout());
        const Row sale = till.db().select(QStringLiteral("SELECT * FROM sales")).value(0);
        // The job is looked up by the invoice number of the sale just stored, so an older job in
        // the queue is not mistaken for it.
        const QString text = test::printedJobText(sale.value(QStringLiteral("invoice_no")).toString());
        QVERIFY2(!text.isEmpty(), "the receipt reached the queue");
        QVERIFY(text.contains(QStringLiteral("Paid (Card)")));
    }

    // Adds a customer from inside the payment dialog: a blank name must be refused, and the saved
    // customer must come back selected and be the one on the stored sale.
    void newCustomerFromTheDialog()
    {
        Till till;
        till.fillWorkedBill(true);
        CartPanel* panel = openSell(till);
        bool blankStayedOpen = false;
        test::onDialog<PaymentDialog>([&](PaymentDialog* d) {
            QTest::keyClicks(d->amountField(), QStringLiteral("50"));
            // Set up before the click below, which opens the form; by the time the click returns,
            // the form has been answered and the new name can be read from the list.
            test::onDialog<CustomerForm>([&](CustomerForm* f) {
                QTest::keyClicks(f->nameField(), QStringLiteral("   "));
                f->save();
                // Kept in a flag and checked after the checkout. A failing QVERIFY here would
                // leave this handler early, with the form still open.
                blankStayedOpen = f->isVisible() && !f->saved();
                // The spaces around the name must be gone once it is saved, as the list and the
                // stored row show below.
                f->nameField()->setText(QStringLiteral("  Zara Khan "));
                f->phoneField()->setText(QStringLiteral("0301 5556677"));
                f->save();
            });
            d->findChild<QToolButton*>(QStringLiteral("addCustomer"))->click();
            QCOMPARE(d->customerBox()->currentText(), QStringLiteral("Zara Khan"));
            // Only 50 of 227.70 is paid, so this goes through only if the new customer was really
            // taken as the buyer.
            d->complete();
        });
        QVERIFY(panel->_checkout());
        QVERIFY(blankStayedOpen);
        const Rows customers = till.db().customers();
        // Exactly one customer also shows that the attempt with a blank name stored nothing.
        QCOMPARE(customers.size(), 1);
        QCOMPARE(customers[0].value(QStringLiteral("name")).toString(), QStringLiteral("Zara Khan"));
        QCOMPARE(customers[0].value(QStringLiteral("phone")).toString(), QStringLiteral("0301 5556677"));
        const Row sale = till.db().select(QStringLiteral("SELECT * FROM sales")).value(0);
        QCOMPARE(sale.value(QStringLiteral("customer_id")), customers[0].value(QStringLiteral("id")));
        QCOMPARE(sale.value(QStringLiteral("paid")).toDouble(), 50.0);
    }
};

// QTEST_MAIN supplies main() with the application object that widgets need. The moc file is
// included below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestPaymentDialog)
#include "tst_payment_dialog.moc"
