// Customers, suppliers, stock in and supplier orders on a signed-in till over a real store
// file: what the lists and pages show after each kind of write, and what each dialog stores.

#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "parties_fixture.h"
#include "screens/customers_screen/amount_dialog.h"
#include "screens/customers_screen/party_parts.h"
#include "screens/customers_screen/statement_dialog.h"
#include "screens/purchase_screen/purchase_screen.h"
#include "screens/purchase_screen/receive_dialog.h"
#include "screens/supplier_order_screen/order_lines_model.h"
#include "screens/supplier_order_screen/supplier_order_screen.h"
#include "screens/suppliers_screen/supplier_form.h"
#include "screens/suppliers_screen/suppliers_screen.h"
#include "screens/ui/confirm_dialog.h"
#include "screens/ui/error_text.h"
#include "screens/ui/text.h"
#include "screens/ui/toast_bar.h"
#include "screens/ui/tr_button.h"
#include "support/cups_queue.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace tovik;
using tovik::test::column;
using tovik::test::PartiesTill;
using tovik::test::Till;

namespace {

// Writes through the store or through a dialog, then compares the balances, ledgers and lists on
// screen with figures worked out by hand and with the rows in the database. Most tests add parties
// and products to a fresh PartiesTill, show the window, open a section and wait for the first
// result of its DbView before reading a model. Later writes reach an open page through
// DbView::updated, so a spy is cleared before the write and waited on after it. A positive balance
// is money owed and a negative one an advance, for customers and suppliers alike. The small
// calculations behind the screens are also checked without a till.
QString shownToast(Till& till)
{
    for (ToastBar* m : till.root->findChildren<ToastBar*>())
        if (m->isVisible())
            return m->message();
    return {};
}

// SUM over no rows is NULL in SQL, which num0 turns into 0, so a test can expect 0 when nothing
// was written.
double cashSum(AppDb& db, const QString& category)
{
    return num0(db.scalar(QStringLiteral("SELECT SUM(amount) FROM cash_entries WHERE category = ?"), {category}));
}

// Tells "no entry" apart from "an entry of 0", which the sum alone cannot do.
int cashCount(AppDb& db, const QString& category)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM cash_entries WHERE category = ?"), {category}).toInt();
}

// Accepts the dialog of type T that `open` shows, after `fill` has typed into it.
template <class T> void run(QWidget* owner, const std::function<void(T*)>& fill)
{
    // The dialog must already be open below `owner`, because nothing here waits for it. The last
    // visible one is taken, so one that was closed but not yet deleted is passed over.
    T* d = nullptr;
    for (T* c : owner->findChildren<T*>())
        if (c->isVisible())
            d = c;
    QVERIFY(d);
    // `fill` has to call accept() itself; run() only finds the dialog and lets the events settle
    // afterwards.
    fill(d);
    Till::settle();
}

} // namespace

// Each slot builds the till or the data it needs, so the tests can run alone or in a different
// order.
class TestPartiesScreens : public QObject {
    Q_OBJECT

private slots:
    // The border is half a cent: 0.005 still counts and shows as 0.01, while 0.004 counts as
    // nothing. At nothing a customer gets no text and an invalid colour, but a supplier gets a
    // green "Settled". The expected texts hold invisible direction marks around the amounts;
    // retyping them without the marks makes the comparison fail.
    void balanceWords_data()
    {
        QTest::addColumn<bool>("supplier");
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");
        const QColor red(0xFFDC2626), green(0xFF16A34A), orange(0xFFEA580C);
        QTest::newRow("customer owes") << false << 1234.5 << QStringLiteral("Owes ⁨1,234.50⁩") << red;
        QTest::newRow("customer 0.005") << false << 0.005 << QStringLiteral("Owes ⁨0.01⁩") << red;
        QTest::newRow("customer 0.004") << false << 0.004 << QString() << QColor();
        QTest::newRow("customer advance") << false << -250.0 << QStringLiteral("Advance ⁨250.00⁩") << green;
        QTest::newRow("supplier owed") << true << 300.0 << QStringLiteral("You owe ⁨300.00⁩") << orange;
        QTest::newRow("supplier settled") << true << 0.0 << QStringLiteral("Settled") << green;
        QTest::newRow("supplier near zero") << true << -0.004 << QStringLiteral("Settled") << green;
        QTest::newRow("supplier advance") << true << -50.0 << QStringLiteral("Advance ⁨50.00⁩") << green;
    }

    void balanceWords()
    {
        QFETCH(bool, supplier);
        QFETCH(double, balance);
        QFETCH(QString, text);
        QFETCH(QColor, color);
        const BalanceWord w = supplier ? supplierBalanceWord(balance) : customerBalanceWord(balance);
        QCOMPARE(w.text, text);
        QCOMPARE(w.color, color);
    }

    void creditBillsOfALedger()
    {
        // Rows run from newest to oldest, as a party's ledger lists them, and the bills must come
        // out in the same order.
        Rows ledger;
        auto add = [&](qint64 ts, const QString& label, double due, double received) {
            ledger << Row{{QStringLiteral("ts"), ts},
                          {QStringLiteral("label"), label},
                          {QStringLiteral("due"), due},
                          {QStringLiteral("received"), received}};
        };
        add(5000, QStringLiteral("Sale T1-0005"), 120, 0);
        add(4000, QStringLiteral("Payment received"), 0, 300);
        // Below half a cent, so this sale is not a credit bill although its due amount is above
        // zero.
        add(3000, QStringLiteral("Sale T1-0003"), 0.004, 0);
        add(2000, QStringLiteral("Return Salt (T1-0002)"), 0, 50);
        add(1000, QStringLiteral("Sale T1-0001"), 999.5, 0);
        const QList<CreditBill> bills = creditBills(ledger);
        // Of five rows two remain. The payment and the return have nothing due and the 0.004 sale
        // is too small, which leaves 120 and 999.5.
        QCOMPARE(bills.size(), 2);
        // The "Sale " in front is cut off, so the label is the bare invoice number.
        QCOMPARE(bills[0].label, QStringLiteral("T1-0005"));
        QCOMPARE(bills[0].due, 120.0);
        QCOMPARE(bills[0].date.toMSecsSinceEpoch(), 5000);
        QCOMPARE(bills[1].label, QStringLiteral("T1-0001"));
    }

    // A customer's page through a credit sale, a payment, a return and a void, worked by hand.
    void customerLedgerFollowsEveryWrite()
    {
        PartiesTill till;
        const QString zara =
            till.customer(QStringLiteral("Zara Bibi"), QStringLiteral("0300 1234567"), QStringLiteral("Main Bazar"));
        const Row rice = till.product(QStringLiteral("Rice"), 100, 50);
        const Row sale = till.creditSale(zara, rice, 10, 400); // 1000, 400 paid: owes 600
        // The window is shown after the first writes, so the list's first result already contains
        // them.
        till.show(1280, 720);
        auto* list = till.openSection<CustomersScreen>(QStringLiteral("Customers"));
        QVERIFY(list);
        QVERIFY(PartiesTill::waitFor(list->view()));
        // Watches the model for the rest of the test and turns wrong row signals or indexes during
        // a refresh into test failures.
        QAbstractItemModelTester tester(list->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(column(list->model(), "balance"), QStringList{QStringLiteral("600")});

        PartyDetail* page = till.openDetail(list, zara, false);
        QVERIFY(page);
        QAbstractItemModelTester ledgerTester(page->ledger(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(page->balanceTitle()->source(), QStringLiteral("Customer owes"));
        // The amount is wrapped in direction marks by isolate(), so the expected text has to be
        // wrapped as well.
        QCOMPARE(page->balanceAmount()->text(), isolate(QStringLiteral("PKR 600.00")));
        QVERIFY(page->remindButton()->isVisible());
        QCOMPARE(column(page->ledger(), "label"),
                 QStringList{QStringLiteral("Sale ") + sale.value(QStringLiteral("invoice_no")).toString()});

        // Set up before the write, otherwise the refresh could come before anyone listens.
        QSignalSpy refreshed(page->view(), &DbView::updated);
        page->_receive();
        run<AmountDialog>(page, [](AmountDialog* d) {
            d->amountField()->setText(QStringLiteral("250"));
            d->accept();
        });
        // The page reads its figures again after the write; checking before this signal would
        // compare the old ones.
        QTRY_VERIFY(!refreshed.isEmpty());
        // 600 owed less the 250 received leaves 350. The payment is the newest entry, so it heads
        // the ledger.
        QCOMPARE(page->balance(), 350.0);
        QCOMPARE(column(page->ledger(), "label").first(), QStringLiteral("Payment received"));

        // Two bags back off the credit: 200 less owed.
        const QString saleId = sale.value(QStringLiteral("id")).toString();
        const QString item = till.db().saleItems(saleId).first().value(QStringLiteral("id")).toString();
        // Without this the signal from the payment would satisfy the next wait at once, before the
        // return is shown.
        refreshed.clear();
        // Two bags at 100 are taken off what the customer owes: 350 less 200 is 150.
        till.db().returnItems(saleId, {{item, 2}}, QString(), true);
        QTRY_VERIFY(!refreshed.isEmpty());
        QCOMPARE(page->balance(), 150.0);
        QCOMPARE(column(page->ledger(), "label").first(),
                 QStringLiteral("Return Rice (%1)").arg(sale.value(QStringLiteral("invoice_no")).toString()));

        // Voiding the sale leaves the payment as an advance.
        refreshed.clear();
        till.db().voidSale(saleId);
        QTRY_VERIFY(!refreshed.isEmpty());
        // The sale's 600 and the return's 200 both drop out, leaving the 250 received with nothing
        // to set it against.
        QCOMPARE(page->balance(), -250.0);
        // The title says "Customer owes" for a positive balance alone. The amount itself keeps its
        // minus sign here, unlike the "Advance" wording in the list.
        QCOMPARE(page->balanceTitle()->source(), QStringLiteral("Balance"));
        QCOMPARE(page->balanceAmount()->text(), isolate(QStringLiteral("PKR -250.00")));
        QVERIFY(!page->remindButton()->isVisible());
        // Voiding removes the sale's line and the return's line as well, so the payment is the
        // single entry left.
        QCOMPARE(column(page->ledger(), "label"), QStringList{QStringLiteral("Payment received")});
    }

    // A thousands comma and blanks around the number are accepted. Zero, a negative number,
    // letters and an empty field are all treated alike: nothing is written.
    void receiveTakesOnlyAPositiveAmount_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored"); // 0: nothing written
        QTest::newRow("plain") << QStringLiteral("250") << 250.0;
        QTest::newRow("thousands comma") << QStringLiteral("1,000") << 1000.0;
        QTest::newRow("blanks around") << QStringLiteral("  75.5 ") << 75.5;
        QTest::newRow("zero") << QStringLiteral("0") << 0.0;
        QTest::newRow("negative") << QStringLiteral("-5") << 0.0;
        QTest::newRow("letters") << QStringLiteral("abc") << 0.0;
        QTest::newRow("blank") << QString() << 0.0;
    }

    void receiveTakesOnlyAPositiveAmount()
    {
        QFETCH(QString, typed);
        QFETCH(double, stored);
        PartiesTill till;
        const QString id = till.customer(QStringLiteral("Adil"));
        till.show(1280, 720);
        auto* list = till.openSection<CustomersScreen>(QStringLiteral("Customers"));
        QVERIFY(PartiesTill::waitFor(list->view()));
        PartyDetail* page = till.openDetail(list, id, false);
        page->_receive();
        // The comparison in the lambda makes sure the customer page opened its receive dialog,
        // which shares its type with the supplier's pay dialog.
        run<AmountDialog>(page, [&](AmountDialog* d) {
            QCOMPARE(d->objectName(), QStringLiteral("receiveDialog"));
            d->amountField()->setText(typed);
            d->accept();
        });
        // Count and sum are both needed: a refused amount must leave no entry, not even one of 0,
        // and an accepted one exactly one.
        QCOMPARE(cashCount(till.db(), QStringLiteral("credit_received")), stored > 0 ? 1 : 0);
        QCOMPARE(cashSum(till.db(), QStringLiteral("credit_received")), stored);
    }

    void overpaymentIsAnAdvance()
    {
        PartiesTill till;
        const QString id = till.customer(QStringLiteral("Bilal"));
        till.creditSale(id, till.product(QStringLiteral("Oil"), 600, 5), 1, 0);
        // 600 is owed for the oil and 1000 comes in, so the balance is 600 - 1000 = -400.
        till.db().receivePayment(id, 1000);
        till.show(1280, 720);
        auto* list = till.openSection<CustomersScreen>(QStringLiteral("Customers"));
        QVERIFY(PartiesTill::waitFor(list->view()));
        // Asks the delegate for the texts it would paint, so the row can be checked without
        // reading pixels.
        const RowLook look = qobject_cast<RowDelegate*>(list->list()->itemDelegate())->lookOf(list->model()->rowAt(0));
        QCOMPARE(look.trailing, QStringLiteral("Advance ⁨400.00⁩"));
    }

    // The title and the button use different borders. At 0.004 the title already says "Customer
    // owes" because the balance is above zero, but a reminder needs at least half a cent.
    void reminderFromHalfACent_data()
    {
        QTest::addColumn<double>("owed");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("reminder");
        QTest::newRow("0.004") << 0.004 << QStringLiteral("Customer owes") << false;
        QTest::newRow("0.005") << 0.005 << QStringLiteral("Customer owes") << true;
        QTest::newRow("0") << 0.0 << QStringLiteral("Balance") << false;
    }

    void reminderFromHalfACent()
    {
        QFETCH(double, owed);
        QFETCH(QString, title);
        QFETCH(bool, reminder);
        PartiesTill till;
        const QString id = till.customer(QStringLiteral("Chand"));
        // A negative payment raises the balance by that amount, which gives fractions of a cent
        // that a normal sale would not.
        if (owed > 0)
            till.db().receivePayment(id, -owed); // what a correcting entry from another till would leave
        till.show(1280, 720);
        auto* list = till.openSection<CustomersScreen>(QStringLiteral("Customers"));
        QVERIFY(PartiesTill::waitFor(list->view()));
        PartyDetail* page = till.openDetail(list, id, false);
        QCOMPARE(page->balanceTitle()->source(), title);
        QCOMPARE(page->remindButton()->isVisible(), reminder);
        // Without a phone the composer says so and nothing opens.
        if (reminder) {
            // The customer was created without a phone number, so the reminder ends in this toast.
            page->_remind();
            QCOMPARE(shownToast(till), QStringLiteral("Add a phone number first (edit the contact)."));
        }
    }

    void searchAndDelete()
    {
        PartiesTill till;
        till.customer(QStringLiteral("zubair"), QStringLiteral("0345 555"));
        const QString adil = till.customer(QStringLiteral("Adil"), QStringLiteral("0300 111"));
        till.show(1280, 720);
        auto* list = till.openSection<CustomersScreen>(QStringLiteral("Customers"));
        QVERIFY(PartiesTill::waitFor(list->view()));
        // Sorted by name: the customer added second comes first.
        QCOMPARE(column(list->model(), "name"), (QStringList{QStringLiteral("Adil"), QStringLiteral("zubair")}));
        // The spy is set up after the first result, so the refresh it counts is the one caused by
        // the search.
        QSignalSpy refreshed(list->view(), &DbView::updated);
        // The digits appear in one phone number and in neither name, so this shows that the search
        // covers phones.
        list->search()->setText(QStringLiteral("555"));
        QTRY_VERIFY(!refreshed.isEmpty());
        QCOMPARE(column(list->model(), "name"), QStringList{QStringLiteral("zubair")});
        refreshed.clear();
        list->search()->setText(QStringLiteral("nobody"));
        QTRY_VERIFY(!refreshed.isEmpty());
        // A search that finds nobody shows the empty text instead of a bare list.
        QVERIFY(list->findChild<Text*>(QStringLiteral("emptyText"))->isVisible());
        list->search()->clear();
        QTRY_COMPARE(list->model()->rowCount(), 2);

        PartyDetail* page = till.openDetail(list, adil, false);
        // Set beforehand, because remove() asks its question while it runs.
        setNextConfirmAnswer(true);
        page->remove();
        // confirmAsked() gives the question that was put, so the test can check that the customer
        // wording was used.
        QCOMPARE(confirmAsked()->title, QStringLiteral("Delete customer?"));
        QTRY_COMPARE(column(list->model(), "name"), QStringList{QStringLiteral("zubair")});
        // Depth 1 means the detail page has closed and just the first page is left.
        QCOMPARE(till.root->navigator()->depth(), 1);
    }

    void editClosesThePage_data()
    {
        QTest::addColumn<bool>("supplier");
        QTest::newRow("customer") << false;
        QTest::newRow("supplier") << true;
    }

    // Saving the form closes the page, the list shows the new values; cancelling keeps it.
    void editClosesThePage()
    {
        QFETCH(bool, supplier);
        PartiesTill till;
        const QString id = supplier ? till.supplier(QStringLiteral("Ahmad"), QStringLiteral("0300 1"))
                                    : till.customer(QStringLiteral("Ahmad"), QStringLiteral("0300 1"));
        till.show(1280, 720);
        // The two arms have different pointer types, so one is cast to the common base to give the
        // conditional a single type.
        PartyListScreen* list =
            supplier ? static_cast<PartyListScreen*>(till.openSection<SuppliersScreen>(QStringLiteral("Suppliers")))
                     : till.openSection<CustomersScreen>(QStringLiteral("Customers"));
        QVERIFY(PartiesTill::waitFor(list->view()));
        PartyDetail* page = till.openDetail(list, id, supplier);
        // Both forms use the same object names for the name field and the save button, so one
        // helper can fill either. With `keep` set the typed name is thrown away by rejecting the
        // dialog.
        auto fill = [](QDialog* d, bool keep) {
            d->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("Ahmad Khan"));
            if (keep)
                d->reject();
            else
                d->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
        };
        // The handler has to be in place before edit() opens the form, because the answer is given
        // while edit() is at work.
        test::onDialog<QDialog>([&](QDialog* d) { fill(d, true); });
        page->edit();
        // Cancelling leaves the page on top, so the same pointer can be used for the second edit.
        QCOMPARE(till.root->navigator()->currentWidget(), page);
        test::onDialog<QDialog>([&](QDialog* d) { fill(d, false); });
        page->edit();
        Till::settle();
        QCOMPARE(till.root->navigator()->depth(), 1);
        QTRY_COMPARE(column(list->model(), "name"), QStringList{QStringLiteral("Ahmad Khan")});
        // Just the name was typed over. The phone stays and the id is the same, so saving changed
        // the row instead of adding another.
        QCOMPARE(column(list->model(), "phone"), QStringList{QStringLiteral("0300 1")});
        QCOMPARE(column(list->model(), "id"), QStringList{id});
    }

    void suppliersTotalAndPay()
    {
        PartiesTill till;
        const Row oil = till.product(QStringLiteral("Oil"), 700, 0);
        const QString owed = till.supplier(QStringLiteral("Ahmed Traders"), QStringLiteral("0321 000"));
        const QString settled = till.supplier(QStringLiteral("Bismillah Foods"));
        const QString ahead = till.supplier(QStringLiteral("City Wholesale"));
        const QString pid = oil.value(QStringLiteral("id")).toString();
        till.db().addPurchase(QString(), 200.0, pid, owed, 50, 10); // 500, 200 paid: owes 300
        // No paid amount given means paid in full: this supplier is owed nothing of the 200.
        till.db().addPurchase(QString(), std::nullopt, pid, settled, 40, 5);
        // Money paid with no purchase behind it, so this supplier starts with an advance of 50.
        till.db().paySupplier(ahead, QString(), 50);
        till.show(1280, 720);
        auto* list = till.openSection<SuppliersScreen>(QStringLiteral("Suppliers"));
        QVERIFY(list);
        QVERIFY(PartiesTill::waitFor(list->view()));
        QAbstractItemModelTester tester(list->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(list->totalCard()->isVisible());
        // The advance of 50 is not taken off: the card adds up what is owed, 300, and does not net
        // it to 250.
        QCOMPARE(list->totalAmount()->text(), isolate(QStringLiteral("PKR 300.00")));
        auto* delegate = qobject_cast<RowDelegate*>(list->list()->itemDelegate());
        // Row 1 is the second supplier by name, the one paid in full.
        QCOMPARE(delegate->lookOf(list->model()->rowAt(1)).trailing, QStringLiteral("Settled"));

        // The card sums only what the search lists.
        QSignalSpy refreshed(list->view(), &DbView::updated);
        list->search()->setText(QStringLiteral("Bismillah"));
        QTRY_VERIFY(!refreshed.isEmpty());
        // The one supplier found is settled, so the total is zero and the card hides altogether
        // instead of showing 0.00.
        QVERIFY(!list->totalCard()->isVisible());
        list->search()->clear();
        QTRY_COMPARE(list->model()->rowCount(), 3);

        PartyDetail* page = till.openDetail(list, owed, true);
        QCOMPARE(page->balanceTitle()->source(), QStringLiteral("You owe this supplier"));
        QCOMPARE(column(page->ledger(), "label"), QStringList{QStringLiteral("Purchase: Oil x 10.0")});
        QSignalSpy pageRefreshed(page->view(), &DbView::updated);
        page->_pay();
        run<AmountDialog>(page, [](AmountDialog* d) {
            QCOMPARE(d->objectName(), QStringLiteral("payDialog"));
            d->amountField()->setText(QStringLiteral("120"));
            // The blanks around the note are there to be trimmed; the stored text is checked
            // further down.
            d->noteField()->setText(QStringLiteral("  bill 77 "));
            d->accept();
        });
        QTRY_VERIFY(!pageRefreshed.isEmpty());
        // 300 owed less 120 paid leaves 180.
        QCOMPARE(page->balance(), 180.0);
        QCOMPARE(column(page->ledger(), "label").first(), QStringLiteral("Payment made"));
        QCOMPARE(till.db()
                     .scalar(QStringLiteral("SELECT note FROM cash_entries WHERE category = 'supplier_payment' "
                                            "AND supplier_id = ?"),
                             {owed})
                     .toString(),
                 QStringLiteral("bill 77"));
        // Nothing is paid for a zero amount.
        page->_pay();
        run<AmountDialog>(page, [](AmountDialog* d) {
            d->amountField()->setText(QStringLiteral("0"));
            d->accept();
        });
        // The two entries are the 50 paid in advance and the 120 above. The zero amount has added
        // none.
        QCOMPARE(cashCount(till.db(), QStringLiteral("supplier_payment")), 2);
    }

    // `error` decides how a row is read: if it is set, nothing may be stored and the paid and
    // drawer columns are not looked at. `owedText` is compared in every row, because the label
    // shows before anything is submitted.
    void receiveStock_data()
    {
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<bool>("full");
        QTest::addColumn<QString>("paidNow");
        QTest::addColumn<bool>("withSupplier");
        QTest::addColumn<QString>("error"); // empty: stored
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("drawer"); // the "purchase" cash entry, 0: none
        QTest::addColumn<QString>("owedText");
        QTest::newRow("paid in full") << QStringLiteral("10") << QStringLiteral("50") << true << QStringLiteral("")
                                      << false << QStringLiteral("") << 500.0 << 500.0 << QStringLiteral("0.00");
        QTest::newRow("part paid, supplier")
            << QStringLiteral("10") << QStringLiteral("50") << false << QStringLiteral("200") << true
            << QStringLiteral("") << 200.0 << 200.0 << QStringLiteral("300.00");
        QTest::newRow("nothing paid, supplier")
            << QStringLiteral("10") << QStringLiteral("50") << false << QStringLiteral("0") << true
            << QStringLiteral("") << 0.0 << 0.0 << QStringLiteral("500.00");
        // 10 x 50 less 200 leaves 300, which has to be owed to somebody, so the purchase is
        // refused without a supplier.
        QTest::newRow("owed without supplier")
            << QStringLiteral("10") << QStringLiteral("50") << false << QStringLiteral("200") << false
            << QStringLiteral("Choose a supplier to keep an unpaid balance") << 0.0 << 0.0 << QStringLiteral("300.00");
        // What is paid is capped at the total: 600 typed against 500 stores 500, leaves nothing
        // owed and so needs no supplier.
        QTest::newRow("paid above total")
            << QStringLiteral("10") << QStringLiteral("50") << false << QStringLiteral("600") << false
            << QStringLiteral("") << 500.0 << 500.0 << QStringLiteral("0.00");
        // An empty cost counts as 0 and is allowed, unlike an empty quantity. The total is then 0
        // and no cash entry is written.
        QTest::newRow("blank cost") << QStringLiteral("4") << QStringLiteral("") << true << QStringLiteral("") << false
                                    << QStringLiteral("") << 0.0 << 0.0 << QStringLiteral("0.00");
        QTest::newRow("thousands") << QStringLiteral("1,000") << QStringLiteral("2.5") << true << QStringLiteral("")
                                   << false << QStringLiteral("") << 2500.0 << 2500.0 << QStringLiteral("0.00");
        QTest::newRow("no quantity") << QStringLiteral("") << QStringLiteral("50") << true << QStringLiteral("")
                                     << false << QStringLiteral("Enter the quantity received") << 0.0 << 0.0
                                     << QStringLiteral("0.00");
        QTest::newRow("letters for quantity")
            << QStringLiteral("ten") << QStringLiteral("50") << true << QStringLiteral("") << false
            << QStringLiteral("Enter the quantity received") << 0.0 << 0.0 << QStringLiteral("0.00");
        QTest::newRow("negative cost") << QStringLiteral("2") << QStringLiteral("-5") << true << QStringLiteral("")
                                       << false << QStringLiteral("The cost price cannot be negative") << 0.0 << 0.0
                                       << QStringLiteral("0.00");
    }

    void receiveStock()
    {
        QFETCH(QString, qty);
        QFETCH(QString, cost);
        QFETCH(bool, full);
        QFETCH(QString, paidNow);
        QFETCH(bool, withSupplier);
        QFETCH(QString, error);
        QFETCH(double, paid);
        QFETCH(double, drawer);
        QFETCH(QString, owedText);
        PartiesTill till;
        const QString sup = till.supplier(QStringLiteral("Ahmed Traders"));
        // Stock 3, minimum 5 and cost 45 per kg. The cost is what the dialog fills in, the unit is
        // what the toast names.
        const Row ghee = till.product(QStringLiteral("Ghee"), 90, 3, 5, QStringLiteral("kg"), 45);
        till.show(1280, 720);
        auto* screen = till.openSection<PurchaseScreen>(QStringLiteral("Stock in"));
        QVERIFY(screen);
        QVERIFY(PartiesTill::waitFor(screen->productsView()));
        // A QPointer, because the dialog may be deleted after a successful save and must then read
        // as null.
        QPointer<ReceiveDialog> d = screen->_receive(ghee);
        QCOMPARE(d->costField()->text(), QStringLiteral("45"));
        QVERIFY(PartiesTill::waitFor(d->suppliersView()));
        // The one supplier plus an entry for no supplier, which is what stays chosen when the test
        // picks none.
        QCOMPARE(d->supplierChoice()->count(), 2);
        d->qtyField()->setText(qty);
        d->costField()->setText(cost);
        d->paidInFull()->setChecked(full);
        d->paidField()->setText(paidNow);
        if (withSupplier)
            d->chooseSupplier(sup);
        // Worked out again as the fields change, with nothing submitted yet. For 10 at 50 with 200
        // paid it reads 300.00.
        QCOMPARE(d->owedLabel()->text(),
                 QStringLiteral("Still owed to supplier: ") + isolate(QStringLiteral("PKR ") + owedText));
        d->findChild<QPushButton*>(QStringLiteral("addStockButton"))->click();
        // Read before the events settle, while the dialog is sure to exist; after a successful
        // save it may be gone.
        QCOMPARE(d->error()->source(), error);
        Till::settle();
        // A refused purchase keeps the dialog open for correction, a stored one closes it.
        QCOMPARE(!d.isNull() && d->isVisible(), !error.isEmpty());
        const int purchases = till.db().scalar(QStringLiteral("SELECT COUNT(*) FROM purchases")).toInt();
        QCOMPARE(purchases, error.isEmpty() ? 1 : 0);
        if (!error.isEmpty())
            return;
        // Dereferenced without a check because the count above has just shown that there is one
        // row.
        const Row p = *till.db().selectOne(QStringLiteral("SELECT * FROM purchases"));
        QCOMPARE(num0(p.value(QStringLiteral("paid"))), paid);
        // The total is quantity times cost, whatever part of it was paid.
        QCOMPARE(num0(p.value(QStringLiteral("total"))), parseNum(qty) * parseNum(cost));
        // The drawer gives out what was paid now, not the total. With nothing paid there is no
        // entry, rather than one of 0.
        QCOMPARE(cashSum(till.db(), QStringLiteral("purchase")), drawer);
        QCOMPARE(cashCount(till.db(), QStringLiteral("purchase")), drawer > 0 ? 1 : 0);
        if (drawer > 0)
            QCOMPARE(till.db().scalar(QStringLiteral("SELECT note FROM cash_entries")).toString(),
                     QStringLiteral("Stock purchase"));
        // The unpaid part becomes the supplier's balance, 500 - 200 = 300. Without a supplier
        // chosen the balance stays 0.
        QCOMPARE(num0(till.partyRow(sup, true).value(QStringLiteral("balance"))),
                 withSupplier ? parseNum(qty) * parseNum(cost) - paid : 0.0);
        // The cost typed here replaces the product's purchase price: 45 becomes 50, or 0 for an
        // empty cost. The store holds a single product, so the query needs no condition.
        const Row product = *till.db().selectOne(QStringLiteral("SELECT purchase_price FROM products"));
        QCOMPARE(num0(product.value(QStringLiteral("purchase_price"))), parseNum(cost));
        QCOMPARE(shownToast(till), isolate(qtyText(parseNum(qty)) + QStringLiteral(" kg"))
                                       + QStringLiteral(" added to ") + isolate(QStringLiteral("Ghee")));
    }

    void scanAndHistory()
    {
        PartiesTill till;
        const QString sup = till.supplier(QStringLiteral("Ahmed Traders"));
        // The barcode starts with two zeros; the test later enters it without them.
        const Row salt = till.product(QStringLiteral("Salt"), 60, 0, 0, QString(), 30, QStringLiteral("0089686"));
        till.show(1280, 720);
        auto* screen = till.openSection<PurchaseScreen>(QStringLiteral("Stock in"));
        QVERIFY(PartiesTill::waitFor(screen->productsView()));
        QAbstractItemModelTester tester(screen->products(), QAbstractItemModelTester::FailureReportingMode::QtTest);

        // An unknown code stays in the field and filters the list.
        screen->search()->setText(QStringLiteral("123"));
        screen->_submit(screen->search()->text());
        QCOMPARE(screen->search()->text(), QStringLiteral("123"));
        QVERIFY(!screen->findChild<ReceiveDialog*>());
        // The code without its leading zeros still finds the product stored as 0089686.
        screen->search()->setText(QStringLiteral("89686"));
        screen->_submit(screen->search()->text());
        // A code that is found clears the field, ready for the next scan, and opens the receive
        // dialog.
        QVERIFY(screen->search()->text().isEmpty());
        auto* d = screen->findChild<ReceiveDialog*>();
        QVERIFY(d);
        QVERIFY(PartiesTill::waitFor(d->suppliersView()));
        d->qtyField()->setText(QStringLiteral("12"));
        // The cost stays at the 30 filled in from the product, so 12 cost 360 and 100 paid leaves
        // 260 owed.
        d->paidInFull()->setChecked(false);
        d->paidField()->setText(QStringLiteral("100"));
        d->chooseSupplier(sup);
        d->submit();
        Till::settle();

        screen->tabs()->setCurrentIndex(1);
        // The history has a view of its own, so its first result is waited for separately from the
        // product list.
        QVERIFY(PartiesTill::waitFor(screen->historyView()));
        QAbstractItemModelTester historyTester(screen->history(),
                                               QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTRY_COMPARE(screen->history()->rowCount(), 1);
        const RowLook look =
            qobject_cast<RowDelegate*>(screen->findChild<QListView*>(QStringLiteral("historyList"))->itemDelegate())
                ->lookOf(screen->history()->rowAt(0));
        QCOMPARE(look.title, QStringLiteral("Salt"));
        // Just the end of the line is compared: the supplier and the amount still owed.
        QVERIFY(look.subtitle.endsWith(QStringLiteral("  •  ") + isolate(QStringLiteral("Ahmed Traders"))
                                       + QStringLiteral("  •  owed ") + isolate(QStringLiteral("260.00"))));
        // The salt was saved without a unit, so the quantity is shown in "pcs".
        QCOMPARE(look.trailing, isolate(QStringLiteral("+12 pcs")));
    }

    void statementSavedAndPrinted()
    {
        PartiesTill till;
        const QString id = till.customer(QStringLiteral("Zara Q7"), QStringLiteral("0300 1234567"));
        // 6 x 100 is 600, of which 100 is paid at once. The 200 received next brings the balance
        // to 300, the closing figure looked for in both documents.
        till.creditSale(id, till.product(QStringLiteral("Rice"), 100, 50), 6, 100); // owes 500
        till.db().receivePayment(id, 200);
        till.show(1280, 720);
        auto* list = till.openSection<CustomersScreen>(QStringLiteral("Customers"));
        QVERIFY(PartiesTill::waitFor(list->view()));
        PartyDetail* page = till.openDetail(list, id, false);
        page->statement();
        auto* d = page->findChild<StatementDialog*>();
        QVERIFY(d);
        // The till's clock is in March 2026; the period covers it, typed backwards.
        d->fromField()->setDate(QDate(2026, 3, 31));
        d->toField()->setDate(QDate(2026, 3, 1));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("zara.pdf"));
        QSignalSpy saved(d, &StatementDialog::saved);
        // The folder does not exist, so the file cannot be written. The dialog reports this
        // through saved(false) and an error line.
        d->saveTo(dir.filePath(QStringLiteral("missing/folder/zara.pdf")));
        QTRY_COMPARE(saved.size(), 1);
        // takeFirst() empties the spy, so the next wait for one signal cannot be met by this one.
        QCOMPARE(saved.takeFirst().first().toBool(), false);
        QCOMPARE(d->findChild<ErrorText*>(QStringLiteral("statementError"))->source(),
                 QStringLiteral("Could not save the file."));
        QVERIFY(d->isVisible()); // stays for another try
        d->saveTo(path);
        QTRY_COMPARE(saved.size(), 1);
        QCOMPARE(saved.takeFirst().first().toBool(), true);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A PDF file starts with these four characters, which shows that a document was written
        // and not merely an empty file.
        QVERIFY(file.readAll().startsWith("%PDF"));
        const QString text = [&] {
            QProcess p;
            // The "-" at the end sends the text to standard output. If the tool is not installed
            // the text stays empty and the check below fails.
            p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
            p.waitForFinished(20000);
            // -layout pads columns with blanks, so runs of them are cut to one; otherwise the
            // label and its amount would not match as a single string.
            return QString::fromUtf8(p.readAllStandardOutput())
                .replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
        }();
        QVERIFY2(text.contains(QStringLiteral("Closing balance PKR 300.00")), qPrintable(text));

        // Printing needs the CUPS queue. The PDF checks have already run by now, so a machine
        // without the queue still covers them.
        if (!QPrinterInfo::availablePrinterNames().contains(test::cupsQueue()))
            QSKIP("no CUPS test queue here; scripts/test sets one up");
        till.session->setPrinter(PrinterChoice{.mode = QStringLiteral("direct"), .name = test::cupsQueue()});
        page->statement();
        auto* again = page->findChild<StatementDialog*>();
        QVERIFY(again);
        QSignalSpy printed(again, &StatementDialog::printed);
        // Just the start is set; the end of the period keeps the dialog's own default.
        again->fromField()->setDate(QDate(2026, 3, 1));
        again->print();
        QTRY_COMPARE(printed.size(), 1);
        // The signal carries an error text, and an empty one means the job was handed over.
        QCOMPARE(printed.first().first().toString(), QString());
        // The job is picked out of the queue by the customer's name, which should therefore stay
        // distinctive.
        const QString job = test::printedJobText(QStringLiteral("Zara Q7"));
        QVERIFY2(!job.isEmpty(), "the statement reached the queue");
        // Nothing was booked before 1 March, so the statement opens at zero.
        QVERIFY(job.contains(QStringLiteral("Opening balance 0.00")));
        QVERIFY(job.contains(QStringLiteral("Closing balance PKR 300.00")));
    }

    void supplierForm()
    {
        PartiesTill till;
        // No row given means a new supplier; passing a row further down makes the same form edit
        // it.
        SupplierForm form(*till.session, std::nullopt);
        form.nameField()->setText(QStringLiteral("   "));
        form.save();
        // A name of blanks is trimmed to nothing, so the form refuses it: saved() stays empty and
        // no row is written.
        QVERIFY(!form.saved());
        QCOMPARE(till.db().suppliers().size(), 0);
        form.nameField()->setText(QStringLiteral("  Ahmed Traders "));
        form.phoneField()->setText(QStringLiteral(" 0300-111 "));
        // The same form can be saved again after a refusal. Name and phone are both stored without
        // the blanks around them.
        form.save();
        QVERIFY(form.saved());
        const Row row = *form.saved();
        QCOMPARE(row.value(QStringLiteral("name")).toString(), QStringLiteral("Ahmed Traders"));
        QCOMPARE(
            till.partyRow(row.value(QStringLiteral("id")).toString(), true).value(QStringLiteral("phone")).toString(),
            QStringLiteral("0300-111"));
        // Editing keeps the id.
        SupplierForm edit(*till.session, row);
        QCOMPARE(edit.nameField()->text(), QStringLiteral("Ahmed Traders"));
        edit.addressField()->setText(QStringLiteral("Shah Alam Market"));
        edit.save();
        QCOMPARE(edit.saved()->value(QStringLiteral("id")), row.value(QStringLiteral("id")));
        // Still one supplier: the second form changed the row and did not add one.
        QCOMPARE(till.db().suppliers().size(), 1);
    }

    // Twice the minimum less the stock, rounded up and at least 1. So 2 x 10 - 3 = 17, and 2 x 2.5
    // - 1.2 = 3.8 gives 4. For 2 x 2 - 9 = -5 the floor of 1 applies, and a stock of -3 adds to
    // the need: 10 + 3 = 13.
    void suggestedQuantities_data()
    {
        QTest::addColumn<double>("minStock");
        QTest::addColumn<double>("stock");
        QTest::addColumn<double>("suggested");
        QTest::newRow("min 10, stock 3") << 10.0 << 3.0 << 17.0;
        QTest::newRow("min 0, stock 0") << 0.0 << 0.0 << 1.0;
        QTest::newRow("above twice the minimum") << 2.0 << 9.0 << 1.0;
        QTest::newRow("fraction rounds up") << 2.5 << 1.2 << 4.0;
        QTest::newRow("negative stock") << 5.0 << -3.0 << 13.0;
    }

    void suggestedQuantities()
    {
        QFETCH(double, minStock);
        QFETCH(double, stock);
        QFETCH(double, suggested);
        QCOMPARE(OrderLinesModel::suggestedQty(minStock, stock), suggested);
    }

    void supplierOrder()
    {
        PartiesTill till;
        const QString sup = till.supplier(QStringLiteral("Ahmed Traders"));
        // Below its minimum, so it is on the list with 2 x 10 - 3 = 17.
        till.product(QStringLiteral("Sugar"), 150, 3, 10, QStringLiteral("kg"));
        // Exactly at its minimum, which is already low enough to be listed, with 2 x 1 - 1 = 1.
        till.product(QStringLiteral("Tea"), 500, 1, 1);
        // Far above its minimum, so it is not listed; the test adds it by hand later.
        const Row soap = till.product(QStringLiteral("Soap"), 80, 50, 5);
        till.show(1280, 720);
        auto* list = till.openSection<SuppliersScreen>(QStringLiteral("Suppliers"));
        QVERIFY(PartiesTill::waitFor(list->view()));
        PartyDetail* page = till.openDetail(list, sup, true);
        page->order();
        auto* order = qobject_cast<SupplierOrderScreen*>(till.root->navigator()->currentWidget());
        QVERIFY(order);
        // The lines are loaded after the page is shown, so the model must not be read before this.
        QTRY_VERIFY(order->loaded());
        OrderLinesModel* lines = order->lines();
        QAbstractItemModelTester tester(lines, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(lines->rowCount(), 2);
        QCOMPARE(lines->lines()[0].name, QStringLiteral("Sugar"));
        QCOMPARE(lines->lines()[0].qtyText, QStringLiteral("17"));
        // A quantity with a unit is shown as one isolated piece of text; without a unit the bare
        // number is shown.
        QCOMPARE(lines->index(0, OrderLinesModel::QtyColumn).data().toString(), isolate(QStringLiteral("17 kg")));
        QCOMPARE(lines->index(1, OrderLinesModel::QtyColumn).data().toString(), QStringLiteral("1"));
        QCOMPARE(order->sendButton()->source(),
                 QStringLiteral("Preview & send SMS (") + isolate(QStringLiteral("2")) + u')');

        QVERIFY(lines->_add(soap));
        // Adding the same product twice is refused with false, so it cannot be ordered on two
        // lines.
        QVERIFY(!lines->_add(soap)); // listed once
        QCOMPARE(lines->rowCount(), 3);
        // Typed with a thousands comma, and read as 1500 when the items are collected.
        QVERIFY(lines->setData(lines->index(0, OrderLinesModel::QtyColumn), QStringLiteral("1,500")));
        // A quantity of 0 is accepted and the line stays ticked, but it will not be part of the
        // order.
        QVERIFY(lines->setData(lines->index(1, OrderLinesModel::QtyColumn), QStringLiteral("0")));
        QVERIFY(lines->setData(lines->index(2, OrderLinesModel::NameColumn), Qt::Unchecked, Qt::CheckStateRole));
        // Unticking a line locks its quantity.
        QVERIFY(!(lines->flags(lines->index(2, OrderLinesModel::QtyColumn)) & Qt::ItemIsEditable));
        // The button counts ticked lines, not usable ones: sugar and tea make 2 although the tea
        // has a quantity of 0.
        QCOMPARE(order->sendButton()->source(),
                 QStringLiteral("Preview & send SMS (") + isolate(QStringLiteral("2")) + u')');
        const QList<OrderItem> items = lines->items();
        // items() keeps lines that are ticked and have a quantity above 0. The tea fails the
        // second condition and the soap the first, so just the sugar is left.
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].name, QStringLiteral("Sugar"));
        QCOMPARE(items[0].qty, 1500.0);
        QCOMPARE(items[0].unit, QStringLiteral("kg"));

        // Nothing usable: refused with a message, the screen stays.
        QVERIFY(lines->setData(lines->index(0, OrderLinesModel::QtyColumn), QStringLiteral("")));
        // Sugar and tea are still ticked, so the button would be enabled, but neither has a
        // quantity. The check when sending is what stops the order.
        order->_send();
        QCOMPARE(shownToast(till), QStringLiteral("Tick at least one product with a quantity."));
        for (int r = 0; r < lines->rowCount(); ++r)
            lines->setData(lines->index(r, OrderLinesModel::NameColumn), Qt::Unchecked, Qt::CheckStateRole);
        // With no line ticked there is nothing to send, and the button itself is switched off.
        QVERIFY(!order->sendButton()->isEnabled());
        QCOMPARE(till.root->navigator()->currentWidget(), order);
    }
};

// The till's windows need the QApplication that this main() creates before any test runs.
QTEST_MAIN(TestPartiesScreens)
#include "tst_parties_screens.moc"
