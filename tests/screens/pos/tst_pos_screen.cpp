/*
 * Drives the sell screen in a shown window, mostly with key events, clicks and drags, and reads
 * the result from the cart, the widgets, the toast and the sales table. Each test builds its own
 * Till, puts products or a ready bill in it before show(), and only then opens the screen, so no
 * test leans on what another left. Searches and animations finish on the event loop, which is why
 * many checks poll with the QTRY macros or follow Till::settle(). Where a click opens a dialog,
 * test::onDialog() is given the reply first, because the dialog has to be answered while it is
 * open.
 */
#include "core/cart/cart_state.h"
#include "core/i18n/translate.h"
#include "screens/customers_screen/customer_form.h"
#include "screens/payment_flow/payment_dialog.h"
#include "screens/pos_screen/cart_line_row.h"
#include "screens/pos_screen/cart_panel.h"
#include "screens/pos_screen/cart_sheet.h"
#include "screens/pos_screen/held_bills_dialog.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/product_list_model.h"
#include "screens/pos_screen/segmented_switch.h"
#include "screens/till_fixture.h"
#include "screens/ui/db_view.h"
#include "screens/ui/text.h"
#include "screens/ui/toast_bar.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>

using namespace tovik;
using tovik::test::Till;

namespace {

PosScreen* sellScreen(Till& till) { return till.openSection<PosScreen>(QStringLiteral("Sell")); }

// Gives the first toast that is visible now, or null if none is, so tests use it both to fetch a
// message and to prove there is none. Hidden toasts in the widget tree are skipped.
ToastBar* message(Till& till)
{
    const auto all = till.root->findChildren<ToastBar*>();
    for (ToastBar* m : all)
        if (m->isVisible())
            return m;
    return nullptr;
}

// Does not clear the field first: the code replaces selected text but is inserted into text that
// is not selected. The tests rely on this to notice a field that was left in the wrong state.
void scan(PosScreen* pos, const QString& code)
{
    pos->searchField()->setFocus();
    QTest::keyClicks(pos->searchField(), code);
    QTest::keyClick(pos->searchField(), Qt::Key_Return);
}

} // namespace

// Qt Test calls a slot named like a test plus _data first, then runs the test once for each row it
// added; QFETCH reads the row's columns by name and type, so both must match addColumn.
class TestPosScreen : public QObject {
    Q_OBJECT

private slots:
    // Pairs a stored barcode with what reaches the field. "1234" must find "0001234", and in the
    // last row the barcode 777 is not typed at all: the product is found because its name is the
    // only one that matches.
    void scanningAddsTheProduct_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::newRow("leading zeros") << QStringLiteral("0001234") << QStringLiteral("1234");
        QTest::newRow("letter case") << QStringLiteral("ABC12") << QStringLiteral("abc12");
        QTest::newRow("blanks around") << QStringLiteral("5551") << QStringLiteral("  5551 ");
        QTest::newRow("one name match") << QStringLiteral("777") << QStringLiteral("Green tea");
    }

    // Scans the same text twice. The first scan makes a line, the second has to raise that line's
    // quantity to 2 instead of making another line.
    void scanningAddsTheProduct()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        Till till;
        till.addProduct(QStringLiteral("Green tea"), 120, stored);
        till.addProduct(QStringLiteral("Sugar"), 90, QStringLiteral("999"));
        till.show(1280, 800);
        PosScreen* pos = sellScreen(till);
        QVERIFY(pos);
        QTRY_VERIFY(pos->window()->focusWidget() == pos->searchField()); // on the next turn of the loop
        // A barcode is on the bill at once; a name once the search has answered.
        scan(pos, typed);
        QTRY_COMPARE(till.ctx->cart().lines().size(), 1);
        QCOMPARE(till.ctx->cart().lines().first()->product.value(QStringLiteral("name")).toString(),
                 QStringLiteral("Green tea"));
        // The second scan depends on this: if "1234" were still there unselected, the field would
        // hold "12341234" and match nothing.
        QTRY_VERIFY(pos->searchField()->text().isEmpty());
        QVERIFY(pos->window()->focusWidget() == pos->searchField()); // ready for the next scan
        scan(pos, typed);
        QTRY_COMPARE(till.ctx->cart().lines().first()->qty, 2.0);
        QCOMPARE(till.ctx->cart().lines().size(), 1);
        QVERIFY(!message(till));
    }

    // The cart and the text are checked twice, right after Enter and again once the search has
    // answered, because a late answer could still add a product or empty the field.
    void twoMatchesKeepTheTextAndShowBoth()
    {
        Till till;
        till.addProduct(QStringLiteral("Tea green"), 120);
        till.addProduct(QStringLiteral("Tea black"), 110);
        till.addProduct(QStringLiteral("Rice"), 200);
        till.show(1280, 800);
        PosScreen* pos = sellScreen(till);
        // Watches the model for the whole test and reports a broken reset or row signal as a test
        // failure, which the row counts below would not show.
        QAbstractItemModelTester tester(pos->productModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        scan(pos, QStringLiteral("tea"));
        QVERIFY(till.ctx->cart().isEmpty());
        QCOMPARE(pos->searchField()->text(), QStringLiteral("tea"));
        QTRY_COMPARE(pos->productModel()->rowCount(), 2);
        Till::settle(); // the Enter's own search has answered by now
        QVERIFY(till.ctx->cart().isEmpty());
        QCOMPARE(pos->searchField()->text(), QStringLiteral("tea"));
        QVERIFY(!message(till));
        // The model is reset again for another search, and for none.
        pos->searchField()->setText(QStringLiteral("rice"));
        // Polls, since the new rows arrive after the text has changed: "rice" leaves one of the
        // three products, and the empty field brings all three back.
        QTRY_COMPARE(pos->productModel()->rowCount(), 1);
        pos->searchField()->clear();
        QTRY_COMPARE(pos->productModel()->rowCount(), 3);
    }

    // The button is expected for the empty list and for the one that includes products, not for
    // plain "sell". Note that "sell,products" is a single list entry with a comma in it, not two
    // entries.
    void unknownCodeShowsTheMessage_data()
    {
        QTest::addColumn<QStringList>("staff");
        QTest::addColumn<bool>("offersAdd");
        QTest::newRow("owner") << QStringList{} << true;
        QTest::newRow("cashier") << QStringList{QStringLiteral("sell")} << false;
        QTest::newRow("stock keeper") << QStringList{QStringLiteral("sell,products")} << true;
    }

    // An unmatched code must leave the bill empty and stay in the field, so that the action on the
    // toast can hand the same code to the add-product handler.
    void unknownCodeShowsTheMessage()
    {
        QFETCH(QStringList, staff);
        QFETCH(bool, offersAdd);
        Till till(staff);
        till.addProduct(QStringLiteral("Sugar"), 90, QStringLiteral("999"));
        till.show(1280, 800);
        PosScreen* pos = sellScreen(till);
        QString opened;
        // The handler only records the code it gets, so the test can compare it with the scanned
        // one after the click.
        pos->setAddProductHandler([&](const QString& code) { opened = code; });
        scan(pos, QStringLiteral("4006381333931"));
        QTRY_VERIFY(message(till));
        ToastBar* m = message(till);
        QCOMPARE(withoutIsolates(m->message()), QStringLiteral("No product with barcode \"4006381333931\""));
        QCOMPARE(pos->searchField()->text(), QStringLiteral("4006381333931"));
        QVERIFY(till.ctx->cart().isEmpty());
        QCOMPARE(m->actionButton() != nullptr, offersAdd);
        // In the cashier row actionButton() is null, so its text and click may be used only inside
        // this branch.
        if (offersAdd) {
            QCOMPARE(m->actionButton()->text(), QStringLiteral("ADD PRODUCT"));
            m->actionButton()->click();
            QCOMPARE(opened, QStringLiteral("4006381333931"));
        }
    }

    // The not-found code stays, selected: the next scan replaces it instead of running on.
    void nextScanReplacesAnUnknownCode()
    {
        Till till;
        till.fillWorkedBill();
        till.show(1280, 800);
        PosScreen* pos = sellScreen(till);
        scan(pos, QStringLiteral("4006381333931"));
        QCOMPARE(pos->searchField()->selectedText(), QStringLiteral("4006381333931"));
        QVERIFY(pos->searchField()->hasFocus());
        // The message leaves the bill's total and "Pay" in sight.
        QTRY_VERIFY(message(till));
        ToastBar* m = message(till);
        // The toast and the panel's widgets have different parents, so their own positions cannot
        // be compared. Both rectangles are mapped to the root window before the overlap test.
        const QRect shown(m->mapTo(till.root.get(), QPoint(0, 0)), m->size());
        // The cast gives both list entries the type QWidget*; with two different pointer types the
        // loop's list would not compile.
        for (QWidget* w : {static_cast<QWidget*>(pos->cartPanel()->payButton()),
                           pos->cartPanel()->findChild<QWidget*>(QStringLiteral("total"))}) {
            const QRect r(w->mapTo(till.root.get(), QPoint(0, 0)), w->size());
            QVERIFY2(!shown.intersects(r), qPrintable(w->objectName()));
        }
        const int before = till.ctx->cart().lines().size();
        // Sent to whatever has the focus rather than through scan(), which would set the focus
        // itself and hide a lost one. Without the selection the field would read
        // "4006381333931222".
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("222"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(till.ctx->cart().lines().size(), before); // Biscuits are on the bill already
        // The bill starts with one Biscuits on its last line, so the scan of 222 makes it 2 and
        // the line count stays the same.
        QCOMPARE(till.ctx->cart().lines().last()->qty, 2.0);
        QVERIFY(pos->searchField()->text().isEmpty());
    }

    // After anything the cashier does on the sell screen, a scan lands on the bill.
    void scanLandsAfterEveryAction_data()
    {
        // Each name is both the row's title and the value the test branches on. A new action needs
        // an entry here and a branch there; a name without a branch would run just the closing
        // scan and pass without doing the action.
        QTest::addColumn<QString>("action");
        for (const char* a : {"plus", "minus", "price edited", "line discount", "quantity typed", "payment cancelled",
                              "sale completed", "held bill recalled", "customer form closed", "bill discount entered",
                              "clicked elsewhere", "escape from a dialog"})
            QTest::newRow(a) << QString::fromLatin1(a);
    }
    void scanLandsAfterEveryAction()
    {
        QFETCH(QString, action);
        Till till;
        till.fillWorkedBill();
        // Sugar is not on the worked bill, so scanning 999 at the end has to add a line. Its row
        // is kept to compare the id.
        const Row sugar = till.addProduct(QStringLiteral("Sugar"), 90, QStringLiteral("999"));
        till.show(1280, 800);
        PosScreen* pos = sellScreen(till);
        CartPanel* panel = pos->cartPanel();
        CartState& cart = till.ctx->cart();
        QTRY_VERIFY(pos->searchField()->hasFocus());
        // Finds the row widget by the cart line it shows, not by its place among the children,
        // because findChildren promises no match with the bill's order and also returns hidden
        // rows.
        auto row = [&](int i) {
            for (CartLineRow* r : panel->findChildren<CartLineRow*>())
                if (r->isVisible() && r->line() == cart.lines().at(i))
                    return r;
            // The cast keeps both returns at the same type; a bare nullptr would break the
            // lambda's deduced return type.
            return static_cast<CartLineRow*>(nullptr);
        };
        // Prepares the reply to the next dialog, so it has to be called before the click that
        // opens it. The text is captured by value because the reply runs after this call has
        // returned.
        auto answer = [](const QString& text) {
            test::onDialog<QDialog>([text](QDialog* d) {
                auto* field = d->findChild<QLineEdit*>();
                // Selecting first makes the typed text replace a value already in the field
                // instead of joining it.
                field->selectAll();
                QTest::keyClicks(field, text);
                QTest::keyClick(field, Qt::Key_Return);
            });
        };
        if (action == QLatin1String("plus")) {
            row(0)->findChild<QToolButton*>(QStringLiteral("linePlus"))->click();
        } else if (action == QLatin1String("minus")) {
            row(0)->findChild<QToolButton*>(QStringLiteral("lineMinus"))->click();
        } else if (action == QLatin1String("price edited")) {
            answer(QStringLiteral("95"));
            row(1)->findChild<QPushButton*>(QStringLiteral("linePrice"))->click();
        } else if (action == QLatin1String("line discount")) {
            answer(QStringLiteral("5"));
            row(1)->findChild<QPushButton*>(QStringLiteral("lineDiscount"))->click();
        } else if (action == QLatin1String("quantity typed")) {
            answer(QStringLiteral("4"));
            row(1)->findChild<QPushButton*>(QStringLiteral("lineQty"))->click();
        } else if (action == QLatin1String("payment cancelled")) {
            test::onDialog<PaymentDialog>([](PaymentDialog* d) { d->reject(); });
            panel->payButton()->click();
        } else if (action == QLatin1String("sale completed")) {
            test::onDialog<PaymentDialog>([](PaymentDialog* d) { d->complete(); });
            panel->payButton()->click();
            QVERIFY(cart.isEmpty());
        } else if (action == QLatin1String("held bill recalled")) {
            // The bill has to be held before there is one to recall. The reply for the dialog is
            // set between the two clicks, as only the second opens it.
            panel->holdButton()->click();
            test::onDialog<HeldBillsDialog>(
                [](HeldBillsDialog* d) { d->findChildren<QPushButton*>(QStringLiteral("heldBill")).first()->click(); });
            panel->heldButton()->click();
        } else if (action == QLatin1String("customer form closed")) {
            // Two dialogs are nested here: the reply to the payment dialog first sets the reply
            // for the customer form, then opens that form, and rejects the payment dialog once the
            // form is closed.
            test::onDialog<PaymentDialog>([](PaymentDialog* d) {
                test::onDialog<CustomerForm>([](CustomerForm* f) { f->reject(); });
                d->findChild<QToolButton*>(QStringLiteral("addCustomer"))->click();
                d->reject();
            });
            panel->payButton()->click();
        } else if (action == QLatin1String("bill discount entered")) {
            panel->discountBox()->setFocus();
            QTest::keyClicks(panel->discountBox(), QStringLiteral("5"));
            QVERIFY(panel->discountBox()->hasFocus()); // typing in it is not interrupted
            QTest::keyClick(panel->discountBox(), Qt::Key_Return);
        } else if (action == QLatin1String("clicked elsewhere")) {
            // Nothing has the focus: a scanner burst still goes to the search field.
            pos->searchField()->clearFocus();
            QVERIFY(!QApplication::focusWidget() || QApplication::focusWidget() == till.root.get());
        } else if (action == QLatin1String("escape from a dialog")) {
            test::onDialog<QDialog>([](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
            row(1)->findChild<QPushButton*>(QStringLiteral("linePrice"))->click();
        }
        // Lets pending focus changes and closing dialogs finish, so the scan meets the state a
        // cashier would find.
        Till::settle();
        // Counted after the action, because actions change the bill: after a completed sale it is
        // 0 and Sugar becomes the only line, after a recall it is 2 and Sugar the third.
        const int before = cart.lines().size();
        // Each key goes where the window sends it: the focus widget, or the window itself.
        auto keysTo = [&] { return QApplication::focusWidget() ? QApplication::focusWidget() : till.root.get(); };
        // The target is asked for again at every key, since the first key may move the focus. With
        // nothing focused the first 9 goes to the window, and the later ones follow the focus from
        // there.
        for (const char c : {'9', '9', '9'})
            QTest::keyClick(keysTo(), c);
        QTest::keyClick(keysTo(), Qt::Key_Return);
        QCOMPARE(cart.lines().size(), before + 1);
        QCOMPARE(cart.lines().last()->product.value(QStringLiteral("id")), sugar.value(QStringLiteral("id")));
        QVERIFY(pos->searchField()->text().isEmpty());
    }

    void shortcutsAreShown()
    {
        Till till;
        till.fillWorkedBill();
        till.show(1280, 800);
        CartPanel* panel = sellScreen(till)->cartPanel();
        QVERIFY(panel->payButton()->toolTip().contains(QStringLiteral("F12")));
        QVERIFY(panel->holdButton()->toolTip().contains(QStringLiteral("F8")));
        // Sent to the window and not to the button, so it is the shortcut that is tested. The held
        // count below tells a held bill from one that was just cleared.
        QTest::keyClick(till.root.get(), Qt::Key_F8);
        QTRY_VERIFY(till.ctx->cart().isEmpty());
        QCOMPARE(till.ctx->cart().held().size(), 1);
    }

    void emptyListSaysWhy()
    {
        Till till;
        till.addProduct(QStringLiteral("Sugar"), 90, QStringLiteral("999"));
        till.show(1280, 800);
        PosScreen* pos = sellScreen(till);
        // Fetched while the list still has a product: the label exists from the start and only its
        // visibility is expected to change.
        auto* empty = pos->findChild<Text*>(QStringLiteral("noProducts"));
        QTest::keyClicks(pos->searchField(), QStringLiteral("zzz"));
        QTRY_COMPARE(pos->productModel()->rowCount(), 0);
        QTRY_VERIFY(empty->isVisible());
        QCOMPARE(empty->source(), QStringLiteral("No product matches this search."));
    }

    void percentBillDiscountShowsTheSaving()
    {
        Till till;
        till.fillWorkedBill();
        till.show(1280, 800);
        CartPanel* panel = sellScreen(till)->cartPanel();
        panel->discountSwitch()->secondButton()->click();
        // Checked before typing, because the 10 means ten percent only when the switch is on
        // percent.
        QVERIFY(till.ctx->cart().discountPct());
        QTest::keyClicks(panel->discountBox(), QStringLiteral("10"));
        // The worked bill comes to 230.00 before tax. Ten percent off saves 23.00 and leaves
        // 207.00; the tax is taken after the discount, 20.70, which gives 227.70.
        QCOMPARE(withoutIsolates(panel->savesText()), QStringLiteral("Customer saves PKR 23.00"));
        QCOMPARE(withoutIsolates(panel->totalText()), QStringLiteral("PKR 227.70"));
        QCOMPARE(withoutIsolates(panel->taxLabel()), QStringLiteral("GST 10%"));
        // Letters cannot be typed into the box.
        QTest::keyClicks(panel->discountBox(), QStringLiteral("x"));
        QCOMPARE(panel->discountBox()->text(), QStringLiteral("10"));
    }

    // An empty ownRate means the product brings no rate of its own. When its 5 differs from the
    // default 17, the label drops the percentage; with a rate of 0 the row is hidden and the label
    // is not compared.
    void taxRow_data()
    {
        QTest::addColumn<QString>("defaultRate");
        QTest::addColumn<QString>("ownRate");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("label");
        QTest::newRow("default only") << QStringLiteral("17") << QString() << true << QStringLiteral("GST 17%");
        QTest::newRow("own rate differs")
            << QStringLiteral("17") << QStringLiteral("5") << true << QStringLiteral("GST");
        QTest::newRow("no tax at all") << QStringLiteral("0") << QString() << false << QString();
    }

    void taxRow()
    {
        QFETCH(QString, defaultRate);
        QFETCH(QString, ownRate);
        QFETCH(bool, shown);
        QFETCH(QString, label);
        Till till;
        // The rate is set before the product is added to the bill and before the screen is built,
        // so both start from it.
        till.session->setPref(QStringLiteral("tax_rate"), defaultRate);
        Row p = till.addProduct(QStringLiteral("Soap"), 100);
        if (!ownRate.isEmpty())
            p.insert(QStringLiteral("tax_rate"), ownRate);
        // Put on the bill directly instead of by a scan, because the product's own rate was
        // written only into this row.
        till.ctx->cart().add(p);
        till.show(1280, 800);
        CartPanel* panel = sellScreen(till)->cartPanel();
        QCOMPARE(panel->taxRowShown(), shown);
        if (shown)
            QCOMPARE(withoutIsolates(panel->taxLabel()), label);
    }

    // Follows one sale from the discount box through F12 and the payment dialog to the stored row,
    // then checks what is reset for the next bill and what is kept.
    void keyboardSaleClearsTheDiscountAndStoresTheSale()
    {
        Till till;
        till.fillWorkedBill();
        till.show(1280, 800);
        PosScreen* pos = sellScreen(till);
        CartPanel* panel = pos->cartPanel();
        panel->discountSwitch()->secondButton()->click();
        QTest::keyClicks(panel->discountBox(), QStringLiteral("10"));
        QCOMPARE(panel->payButton()->toolTip(), QStringLiteral("Pay (F12)"));

        // Set inside the reply, so waiting for it proves that the dialog really opened; the
        // shortcut does not open it at once.
        bool seen = false;
        // A failing QCOMPARE in here returns from the lambda only, not from the test, so the keys
        // after it are not sent.
        test::onDialog<PaymentDialog>([&](PaymentDialog* d) {
            seen = true;
            // The amount due has to be selected, or typing 300 would add to "227.70" instead of
            // replacing it.
            QCOMPARE(d->amountField()->selectedText(), QStringLiteral("227.70"));
            QTest::keyClicks(d->amountField(), QStringLiteral("300"));
            QCOMPARE(d->statusTitle(), QStringLiteral("Return to customer"));
            QTest::keyClick(d->amountField(), Qt::Key_Return);
        });
        // A shortcut fires only in the active window, so the window is activated before F12 is
        // sent.
        QVERIFY(till.activate());
        pos->searchField()->setFocus();
        QTest::keyClick(pos->searchField(), Qt::Key_F12);
        QTRY_VERIFY(seen); // the shortcut clicks "Pay" after its press animation
        Till::settle();

        QVERIFY(till.ctx->cart().isEmpty());
        QVERIFY(panel->discountBox()->text().isEmpty());
        QVERIFY(till.ctx->cart().discountPct()); // the percent choice stays for the next bill
        const Rows sales = till.db().select(QStringLiteral("SELECT * FROM sales"));
        QCOMPARE(sales.size(), 1);
        // The column is read as a double, and 227.70 has no exact binary form, hence a tolerance
        // instead of an exact compare.
        QVERIFY(qAbs(sales[0].value(QStringLiteral("total")).toDouble() - 227.70) < 1e-9);
        // The stored payment is the 227.70 due, not the 300 handed over; the difference of 72.30
        // appears only in the message below.
        QVERIFY(qAbs(sales[0].value(QStringLiteral("paid")).toDouble() - 227.70) < 1e-9);
        QCOMPARE(sales[0].value(QStringLiteral("payment_method")).toString(), QStringLiteral("Cash"));
        ToastBar* m = message(till);
        QVERIFY(m);
        // The invoice number is read back from the stored sale, so the message must name that very
        // sale.
        QCOMPARE(withoutIsolates(m->message()), QStringLiteral("Sale %1 saved  •  Return PKR 72.30 to customer")
                                                    .arg(sales[0].value(QStringLiteral("invoice_no")).toString()));
    }

    void holdRecallAndSwipe()
    {
        Till till;
        till.fillWorkedBill();
        till.show(1280, 800);
        CartPanel* panel = sellScreen(till)->cartPanel();
        CartState& cart = till.ctx->cart();
        QVERIFY(!panel->heldButton()->isVisible());
        panel->holdButton()->click();
        Till::settle();
        QVERIFY(cart.isEmpty());
        QVERIFY(!panel->holdButton()->isVisible());
        QVERIFY(panel->heldButton()->isVisible());
        // Only the end of the text is compared, which is the number of held bills.
        QVERIFY(withoutIsolates(panel->heldButton()->text()).endsWith(QStringLiteral("1")));

        // Recalling from the held-bills dialog brings the two lines back.
        test::onDialog<HeldBillsDialog>([](HeldBillsDialog* d) {
            auto rows = d->findChildren<QPushButton*>(QStringLiteral("heldBill"));
            QCOMPARE(rows.size(), 1);
            rows.first()->click();
        });
        panel->heldButton()->click();
        QTRY_COMPARE(cart.lines().size(), 2);
        QVERIFY(cart.held().isEmpty());
        // Waits until the panel has settled after the recall, because the swipe below needs a row
        // that is shown and has its final width.
        Till::settle();

        // Swiping a line from the end towards the start removes it; a short drag does not.
        auto rows = panel->findChildren<CartLineRow*>();
        CartLineRow* row = nullptr;
        for (CartLineRow* r : rows)
            if (r->isVisible() && r->line() == cart.lines().last())
                row = r;
        QVERIFY(row);
        // Starts 20 pixels inside the right edge, so there is room to drag to the left.
        const QPoint start(row->width() - 20, row->height() / 2);
        // A positive dx moves to the left. The events go straight to the row, so they arrive even
        // if the end point lies outside it. As in a real drag, the move names no button of its own
        // but reports the left one as held, and the release reports none held.
        auto drag = [&](int dx) {
            QMouseEvent press(QEvent::MouseButtonPress, start, row->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                              {});
            QCoreApplication::sendEvent(row, &press);
            const QPoint end = start - QPoint(dx, 0);
            QMouseEvent move(QEvent::MouseMove, end, row->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, {});
            QCoreApplication::sendEvent(row, &move);
            QMouseEvent release(QEvent::MouseButtonRelease, end, row->mapToGlobal(end), Qt::LeftButton, {}, {});
            QCoreApplication::sendEvent(row, &release);
        };
        drag(30);
        QCOMPARE(cart.lines().size(), 2);
        // Ten pixels beyond the limit, where the 30 before had to stay without effect. Only the
        // last line, Biscuits, may go.
        drag(CartLineRow::kSwipeRemove + 10);
        QCOMPARE(cart.lines().size(), 1);
        QCOMPARE(cart.lines().first()->product.value(QStringLiteral("name")).toString(), QStringLiteral("Atta 5kg"));
    }

    void cancelledPaymentLeavesTheBill()
    {
        Till till;
        till.fillWorkedBill();
        till.show(1280, 800);
        CartPanel* panel = sellScreen(till)->cartPanel();
        test::onDialog<PaymentDialog>([](PaymentDialog* d) { d->reject(); });
        // Calls the checkout directly and uses its result: false means no sale was made, so the
        // bill keeps its two lines and the sales table stays empty.
        QVERIFY(!panel->_checkout());
        QCOMPARE(till.ctx->cart().lines().size(), 2);
        QCOMPARE(till.db().scalar(QStringLiteral("SELECT COUNT(*) FROM sales")).toInt(), 0);
    }

    void narrowWindowSellsFromTheSheet()
    {
        Till till;
        till.fillWorkedBill();
        till.show(600, 900);
        // Chosen by index here; if section 1 were not the sell screen, the cast below would give
        // null and the test would stop there.
        till.home()->select(1);
        Till::settle();
        auto* pos = qobject_cast<PosScreen*>(till.home()->currentContent());
        QVERIFY(pos);
        QVERIFY(!pos->isWideLayout());
        QVERIFY(!pos->cartPanel()->isVisible());
        QVERIFY(pos->viewCartButton()->isVisible());
        // The 3 counts pieces, not lines, of which there are two. The total is 230.00 plus 10%
        // tax, 253.00.
        QCOMPARE(withoutIsolates(pos->viewCartText()), QStringLiteral("View cart (3)  •  PKR 253.00"));
        CartSheet* sheet = pos->openSheet();
        // Turns null by itself if the sheet is deleted, so the check after the sale works whether
        // the sheet was deleted or only hidden.
        QPointer<CartSheet> guard(sheet);
        QVERIFY(sheet->panel()->inSheet());
        test::onDialog<PaymentDialog>([](PaymentDialog* d) { d->complete(); });
        QVERIFY(sheet->panel()->_checkout());
        Till::settle();
        QVERIFY(!guard || !guard->isVisible()); // the sheet closed after the sale
        // The sale emptied the cart, so there is nothing left to view.
        QVERIFY(!pos->viewCartButton()->isVisible());
    }

    void gridChoiceIsRemembered()
    {
        Till till;
        till.addProduct(QStringLiteral("Rice"), 200, QString(), QStringLiteral("Grocery"));
        till.addProduct(QStringLiteral("Soap"), 80, QString(), QStringLiteral("Care"));
        till.show(1280, 800);
        PosScreen* pos = sellScreen(till);
        QVERIFY(pos->_isGrid()); // wide windows start with the grid
        QCOMPARE(pos->productView()->viewMode(), QListView::IconMode);
        pos->_setGrid(false);
        // Compared as an optional, so a choice that was not stored at all would fail as well as a
        // wrong one.
        QCOMPARE(till.session->sellGrid(), std::optional<bool>(false));
        QCOMPARE(pos->productView()->viewMode(), QListView::ListMode);
        // The categories come back in alphabetical order, though the Grocery product was added
        // first.
        QTRY_COMPARE(pos->categoryChips(), (QStringList{QString(), QStringLiteral("Care"), QStringLiteral("Grocery")}));
        pos->setCategory(QStringLiteral("Care"));
        QTRY_COMPARE(pos->productModel()->rowCount(), 1);
        QCOMPARE(pos->productModel()->rowAt(0).value(QStringLiteral("name")).toString(), QStringLiteral("Soap"));
        // Tapping a product adds it, stock or not, and the focus goes back to the search.
        const QModelIndex first = pos->productModel()->index(0);
        // The click goes to the viewport because that is the widget which receives an item view's
        // mouse events, and visualRect() is in its coordinates.
        QTest::mouseClick(pos->productView()->viewport(), Qt::LeftButton, {},
                          pos->productView()->visualRect(first).center());
        QCOMPARE(till.ctx->cart().lines().size(), 1);
        QVERIFY(pos->window()->focusWidget() == pos->searchField());
    }
};

// The test class is defined in this .cpp, so its moc output has to be included below for the
// program to link.
QTEST_MAIN(TestPosScreen)
#include "tst_pos_screen.moc"
