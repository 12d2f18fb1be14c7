// Every screen and dialog of customers, suppliers, stock in and supplier orders, in English
// and Urdu, light and dark, wide and narrow, saved for a person to look at when
// TOVIK_SCREENSHOT_DIR is set. Each case also checks that the pages came up with their rows.

#include "parties_fixture.h"
#include "screens/customers_screen/amount_dialog.h"
#include "screens/customers_screen/statement_dialog.h"
#include "screens/purchase_screen/purchase_screen.h"
#include "screens/purchase_screen/receive_dialog.h"
#include "screens/shots.h"
#include "screens/supplier_order_screen/order_lines_model.h"
#include "screens/supplier_order_screen/supplier_order_screen.h"
#include "screens/suppliers_screen/supplier_form.h"
#include "screens/suppliers_screen/suppliers_screen.h"
#include "screens/ui/toast_bar.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTabWidget>

using namespace tovik;
using tovik::test::PartiesTill;
using tovik::test::saveShot;
using tovik::test::Till;

namespace {

// The window with the dialog over it, as the screen shows them together.
void shotWithDialog(QWidget* window, QWidget* dialog, const QString& name)
{
    // With the variable unset the function returns before it renders anything, so an ordinary test
    // run still goes through the dialogs but writes no files here.
    const QString dir = qEnvironmentVariable("TOVIK_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // Runs the event loop for 30 ms so that pending layout and paint events are handled before the
    // window is grabbed.
    QTest::qWait(30);
    QImage out = window->grab().toImage();
    QPainter p(&out);
    // Grabbing a widget leaves out child widgets that are windows of their own, so the dialog is
    // missing from this image. The window is dimmed with black at alpha 120 of 255 first, then the
    // dialog is grabbed separately and painted on top at full brightness.
    p.fillRect(out.rect(), QColor(0, 0, 0, 120));
    const QPixmap d = dialog->grab();
    const QPoint at((out.width() / out.devicePixelRatio() - d.width()) / 2,
                    (out.height() / out.devicePixelRatio() - d.height()) / 2);
    p.drawPixmap(at, d);
    // The painter must let go of the image before the image is saved.
    p.end();
    // Creates missing parent folders too, and succeeds if the folder is already there.
    QDir().mkpath(dir);
    out.save(dir + u'/' + name + QStringLiteral(".png"));
}

// Finds a dialog that a page has just opened, searching the owner's whole child tree. Hidden
// matches are skipped, since a dialog closed earlier may still exist as a child. Returns null when
// nothing visible matches, so callers check the result before using it.
template <class T> T* visibleChild(QWidget* owner)
{
    for (T* c : owner->findChildren<T*>())
        if (c->isVisible())
            return c;
    return nullptr;
}

} // namespace

// Qt Test runs screens() once for each row that screens_data() adds, and each run builds its own
// PartiesTill with its own customers, suppliers and stock.
class TestPartiesShots : public QObject {
    Q_OBJECT

private slots:
    // Two languages, two themes and two widths give 8 rows, named like "ur-dark-600". The column
    // names and types must match the QFETCH lines in screens().
    void screens_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<int>("width");
        for (const char* lang : {"en", "ur"})
            for (const char* theme : {"light", "dark"})
                for (int width : {1280, 600})
                    QTest::addRow("%s-%s-%d", lang, theme, width)
                        << QString::fromLatin1(lang) << QString::fromLatin1(theme) << width;
    }

    void screens()
    {
        QFETCH(QString, lang);
        QFETCH(QString, theme);
        QFETCH(int, width);
        // Prefix that keeps the cases from overwriting each other's pictures, for example
        // "en-light-1280-receive-payment.png".
        const QString tag = lang + u'-' + theme + u'-' + QString::number(width) + u'-';
        PartiesTill till({{QStringLiteral("theme"), theme}, {QStringLiteral("lang"), lang}});
        till.session->setPref(QStringLiteral("shop_name"), QStringLiteral("Madina General Store"));
        // The rice and oil rows are kept because the sales and purchases below need them. Names in
        // both scripts show how each layout direction copes with mixed text.
        const Row rice = till.product(QStringLiteral("Basmati Rice 5kg"), 1850, 4, 10, QStringLiteral("bag"), 1600);
        const Row oil = till.product(QStringLiteral("Dalda Cooking Oil 1L"), 640, 2, 6, QString(), 560,
                                     QStringLiteral("8964000123"));
        till.product(QStringLiteral("Tapal Danedar 950g"), 1290, 30, 5, QString(), 1150);
        till.product(QStringLiteral("شان بریانی مصالحہ"), 120, 1, 12, QString(), 95);
        const QString zara = till.customer(QStringLiteral("Zara Bibi"), QStringLiteral("0300 1234567"),
                                           QStringLiteral("Main Bazar, Lahore"));
        const QString adil = till.customer(QStringLiteral("عادل خان"), QStringLiteral("0345 7654321"));
        till.customer(QStringLiteral("Bilal Ahmed"), QStringLiteral("0321 5550000"));
        // Zara gets two credit sales and one payment, which make the 3 ledger rows checked on her
        // detail page. Adil's payment belongs to another customer and must not show up there.
        const Row sale = till.creditSale(zara, rice, 2, 1000);
        till.creditSale(zara, oil, 3, 0);
        till.db().receivePayment(zara, 500);
        till.db().receivePayment(adil, 750);
        const QString ahmed = till.supplier(QStringLiteral("Ahmed Traders"), QStringLiteral("0300 9998887"));
        till.supplier(QStringLiteral("مدینہ ہول سیل"), QStringLiteral("042 3555 1212"));
        // One purchase names a supplier and a bill, the other has neither. Together they are the 2
        // rows expected in the stock history at the end.
        till.db().addPurchase(QStringLiteral("Bill 4471"), 2000.0, rice.value(QStringLiteral("id")).toString(), ahmed,
                              1600, 4);
        till.db().addPurchase(QString(), std::nullopt, oil.value(QStringLiteral("id")).toString(), QString(), 560, 5);
        till.db().paySupplier(ahmed, QStringLiteral("Cash"), 1500);

        KelvoraApp& root = till.show(width, 720);
        auto* customers = till.openSection<CustomersScreen>(QStringLiteral("Customers"));
        // A failed QVERIFY returns from the test at once, which keeps the lines after it from
        // using a null pointer.
        QVERIFY(customers);
        QVERIFY(PartiesTill::waitFor(customers->view()));
        QCOMPARE(customers->model()->rowCount(), 3);
        saveShot(&root, tag + QStringLiteral("customers"));
        PartyDetail* detail = till.openDetail(customers, zara, false);
        QVERIFY(detail);
        QCOMPARE(detail->ledger()->rowCount(), 3);
        saveShot(&root, tag + QStringLiteral("customer-detail"));
        // The call has to return with the dialog still open, because the dialog is then looked up,
        // filled in and drawn from here.
        detail->_receive();
        auto* receive = visibleChild<AmountDialog>(detail);
        QVERIFY(receive);
        receive->amountField()->setText(QStringLiteral("1,500"));
        shotWithDialog(&root, receive, tag + QStringLiteral("receive-payment"));
        // Rejecting leaves the 1,500 unrecorded and clears the dialog away before the next one is
        // opened.
        receive->reject();
        detail->statement();
        // A guarded pointer, because the dialog may be deleted once the statement is saved. It
        // then reads as null, and the check before reject() relies on that.
        QPointer<StatementDialog> statement = visibleChild<StatementDialog>(detail);
        QVERIFY(statement);
        // Fixed dates keep these fields the same in every run.
        statement->fromField()->setDate(QDate(2026, 3, 1));
        statement->toField()->setDate(QDate(2026, 3, 31));
        shotWithDialog(&root, statement, tag + QStringLiteral("statement-dialog"));
        // The printed page, once per language, for a look through pdftoppm.
        if (const QString dir = qEnvironmentVariable("TOVIK_SCREENSHOT_DIR"); !dir.isEmpty() && width == 1280) {
            // The spy has to be connected before saveTo(), or a signal sent during that call would
            // be missed.
            QSignalSpy saved(statement, &StatementDialog::saved);
            // The folder already exists, since shotWithDialog() made it just above. Both themes
            // get here, so each language gives a light and a dark file.
            statement->saveTo(dir + u'/' + tag + QStringLiteral("statement.pdf"));
            QTRY_COMPARE(saved.size(), 1);
            for (ToastBar* t : root.findChildren<ToastBar*>())
                t->hide(); // the next pictures are of other screens
        }
        if (statement)
            statement->reject();
        // Returns to the navigator's first page, so the next section isn't opened on top of the
        // customer's detail page.
        till.root->navigator()->popToFirst();
        Till::settle();

        auto* suppliers = till.openSection<SuppliersScreen>(QStringLiteral("Suppliers"));
        QVERIFY(suppliers);
        QVERIFY(PartiesTill::waitFor(suppliers->view()));
        QVERIFY(suppliers->totalCard()->isVisible());
        saveShot(&root, tag + QStringLiteral("suppliers"));
        // The last argument is true for a supplier and false for a customer, as in the call for
        // Zara above.
        PartyDetail* sdetail = till.openDetail(suppliers, ahmed, true);
        QVERIFY(sdetail);
        saveShot(&root, tag + QStringLiteral("supplier-detail"));
        sdetail->_pay();
        auto* pay = visibleChild<AmountDialog>(sdetail);
        QVERIFY(pay);
        pay->amountField()->setText(QStringLiteral("2500"));
        pay->noteField()->setText(QStringLiteral("Bill 4471"));
        shotWithDialog(&root, pay, tag + QStringLiteral("pay-supplier"));
        pay->reject();
        {
            // The form lives on the stack with the window as its parent. The inner block destroys
            // it before the order page opens, and well before the window goes.
            SupplierForm form(*till.session, till.partyRow(ahmed, true), &root);
            form.show();
            Till::settle();
            shotWithDialog(&root, &form, tag + QStringLiteral("supplier-form"));
        }
        sdetail->order();
        // The order page is reached as the navigator's current widget, and the cast gives null if
        // some other page is on top.
        auto* order = qobject_cast<SupplierOrderScreen*>(till.root->navigator()->currentWidget());
        QVERIFY(order);
        // Lines are counted only once the page reports that it has loaded. Three of the four
        // products are expected on the order.
        QTRY_VERIFY(order->loaded());
        QCOMPARE(order->lines()->rowCount(), 3);
        saveShot(&root, tag + QStringLiteral("supplier-order"));
        order->_pickProduct();
        auto* picker = visibleChild<ProductPicker>(order);
        QVERIFY(picker);
        QVERIFY(PartiesTill::waitFor(picker->view()));
        shotWithDialog(&root, picker, tag + QStringLiteral("product-picker"));
        picker->reject();
        till.root->navigator()->popToFirst();
        Till::settle();

        auto* stock = till.openSection<PurchaseScreen>(QStringLiteral("Stock in"));
        QVERIFY(stock);
        QVERIFY(PartiesTill::waitFor(stock->productsView()));
        saveShot(&root, tag + QStringLiteral("stock-in"));
        // This call hands back the dialog itself, so no search with visibleChild() is needed.
        ReceiveDialog* d = stock->_receive(rice);
        QVERIFY(PartiesTill::waitFor(d->suppliersView()));
        d->qtyField()->setText(QStringLiteral("10"));
        d->paidInFull()->setChecked(false);
        d->paidField()->setText(QStringLiteral("6000"));
        d->submit(); // no supplier: the error shows
        Till::settle();
        shotWithDialog(&root, d, tag + QStringLiteral("receive-stock"));
        d->reject();
        stock->tabs()->setCurrentIndex(1);
        QVERIFY(PartiesTill::waitFor(stock->historyView()));
        // Still the 2 purchases entered at the start: had the submit without a supplier gone
        // through, there would be 3.
        QTRY_COMPARE(stock->history()->rowCount(), 2);
        saveShot(&root, tag + QStringLiteral("stock-history"));
        Q_UNUSED(sale);
    }
};

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestPartiesShots)
#include "tst_parties_shots.moc"
