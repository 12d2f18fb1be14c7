/*
 * Drives the labels screen and the label printer settings through a real till window. The tests
 * choose how many labels each product gets by direct calls, by clicks on the painted cards and by
 * scanning, then check the totals, the print order and what a failed print leaves behind. The
 * settings tests open dialogs for size, mode and printer and read the result back from the
 * session. Handlers for dialogs are registered before the call that opens them, and session
 * choices and the Bluetooth transport are set before the screen opens. That transport is shared
 * beyond a single Till, so it is reset after every test.
 */
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "core/thermal/bluetooth_print.h"
#include "core/thermal/bt_transport.h"
#include "screens/label_settings/label_printer_settings.h"
#include "screens/labels_screen/label_card_delegate.h"
#include "screens/labels_screen/labels_screen.h"
#include "screens/products_screen/product_rows_model.h"
#include "screens/till_fixture.h"
#include "screens/ui/form_field.h"
#include "screens/ui/text.h"
#include "screens/ui/toast_bar.h"
#include "screens/ui/tr_button.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

using namespace tovik;
using namespace Qt::Literals::StringLiterals;
using tovik::test::Till;

namespace {

// A Bluetooth transport that gets past the permission and power checks and then fails at the real
// work. Printing therefore reaches connectTo() and listing printers reaches paired(), which are
// the two errors the tests look for.
struct NoBt final : BtTransport {
    QString why;
    explicit NoBt(QString w) : why(std::move(w)) {}
    bool requestPermission() override { return true; }
    bool isOn() override { return true; }
    bool isConnected() override { return false; }
    void disconnect() override {}
    bool connectTo(const QString&) override { return false; }
    bool write(const QByteArray&) override { return false; }
    PrinterEntries paired(QString* error) override
    {
        // The error pointer may be null. The list is empty in either case, so the text in why is
        // what tells a failure from a device with no paired printers.
        if (error)
            *error = why;
        return {};
    }
};

// Returns a copy of the first row with this name as the model holds it now, or an empty Row when
// there is none. press() needs such a row because it searches the model by equality.
Row rowNamed(LabelsScreen* s, const QString& name)
{
    for (const Row& r : s->productModel()->rows())
        if (r.value(u"name"_s).toString() == name)
            return r;
    return {};
}

// Gives the message of the first visible toast, or an empty string when none is showing, so a
// missing message fails the comparison in the test.
QString shownMessage(Till& till)
{
    for (ToastBar* m : till.root->findChildren<ToastBar*>())
        if (m->isVisible())
            return m->message();
    return {};
}

// Presses a painted control of the card showing `row`.
void press(LabelsScreen* s, const Row& row, LabelCardDelegate::Part part)
{
    const auto& rows = s->productModel()->rows();
    // indexOf() compares whole rows, so a row with even one value different from the model's is
    // not found and gives -1. Pass a row that came from the model.
    const int i = int(rows.indexOf(row));
    const QModelIndex index = s->productModel()->index(i);
    const QRect rect = s->productView()->visualRect(index);
    // The controls are painted, not widgets, so the click has to be worked out from the card's
    // rectangle. The layout direction goes in because the position of a part can depend on it.
    // visualRect() is in viewport coordinates, which is why the click goes to the viewport and not
    // to the view.
    const QRectF at = LabelCardDelegate::partRect(part, rect, s->layoutDirection() == Qt::RightToLeft);
    QTest::mouseClick(s->productView()->viewport(), Qt::LeftButton, {}, at.center().toPoint());
}

} // namespace

class TestLabelsScreen : public QObject {
    Q_OBJECT

private slots:
    // A NoBt installed by one test would otherwise still answer in the next one.
    void cleanup() { setBtTransport(nullptr); }

    void countsAndTheirOrder()
    {
        Till till;
        const Row a = till.addProduct(u"Atta"_s, 100, u"A1"_s);
        const Row b = till.addProduct(u"Biscuits"_s, 50, u"B1"_s);
        till.addProduct(u"Candles"_s, 20);
        till.show(1280, 720);
        LabelsScreen* s = openLabelsScreen(*till.ctx, till.home());
        // Attached before the rows arrive, so it watches the model fill and every later change. A
        // wrong signal or index is then reported as a failure of this test.
        QAbstractItemModelTester tester(s->productModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTRY_COMPARE(s->productModel()->rowCount(), 3);
        // With nothing counted there is nothing to print or clear: the print button is hidden,
        // while the clear button stays in place but is disabled.
        QVERIFY(!s->printButton()->isVisible());
        QVERIFY(!s->clearButton()->isEnabled());
        QCOMPARE(s->infoLine()->source(), u"Label "_s + isolate(u"50 x 30 mm"_s) + u"  •  print dialog"_s);
        // Plus 600 times stays at 500.
        for (int i = 0; i < 600; ++i)
            s->_set(a, s->countOf(a.value(u"id"_s).toString()) + 1);
        // Each round asked for one more than the current count, so from round 501 on the request
        // was 501 and had to be cut back to the limit.
        QCOMPARE(s->countOf(a.value(u"id"_s).toString()), LabelsScreen::kMaxCount);
        press(s, rowNamed(s, u"Biscuits"_s), LabelCardDelegate::Part::Plus);
        QCOMPARE(s->countOf(b.value(u"id"_s).toString()), 1);
        // 500 for Atta and 1 for Biscuits make 501. The total may pass 500, because the limit
        // applies to a single product.
        QCOMPARE(s->printButton()->source(), u"Print "_s + isolate(u"501"_s) + u" labels"_s);
        QVERIFY(s->printButton()->isVisible());
        // Counted first, printed first: the order of counting, not of the list.
        s->_set(a, 0);
        // Setting 0 took Atta off the list, so counting it again puts it behind Biscuits. The
        // items are now Biscuits with 1 and Atta with 3, although Atta comes first by name.
        s->_set(a, 3);
        QCOMPARE(s->_items().size(), 2);
        QCOMPARE(s->_items()[0].first.value(u"name"_s).toString(), u"Biscuits"_s);
        QCOMPARE(s->_items()[1].second, 3);
        // Minus takes Biscuits from 1 to 0, which leaves the 3 of Atta as the total.
        press(s, rowNamed(s, u"Biscuits"_s), LabelCardDelegate::Part::Minus);
        QCOMPARE(s->countOf(b.value(u"id"_s).toString()), 0);
        QCOMPARE(s->printButton()->source(), u"Print "_s + isolate(u"3"_s) + u" labels"_s);
        // A total of one has its own wording, "label" without the s.
        s->_set(a, 1);
        QCOMPARE(s->printButton()->source(), u"Print "_s + isolate(u"1"_s) + u" label"_s);
        // A product without a barcode has no controls.
        press(s, rowNamed(s, u"Candles"_s), LabelCardDelegate::Part::Plus);
        // The 1 is Atta's count from above. Had the press on Candles counted, the total would be
        // 2.
        QCOMPARE(s->_total(), 1);
        s->clearButton()->click();
        QCOMPARE(s->_total(), 0);
        QVERIFY(!s->printButton()->isVisible());
    }

    // A scanner types the code and ends with Return, and the key events here do the same. The
    // stored code is 0089001 and the typed one 89001, so the match must ignore leading zeros.
    void scanningCountsALabel()
    {
        Till till;
        const Row a = till.addProduct(u"Atta"_s, 100, u"0089001"_s);
        till.show(1280, 720);
        LabelsScreen* s = openLabelsScreen(*till.ctx, till.home());
        QTRY_COMPARE(s->productModel()->rowCount(), 1);
        // The second round shows that a repeated scan adds to the count. It also needs the field
        // emptied after the first, or the codes would run together as 8900189001.
        for (int i = 0; i < 2; ++i) {
            QTest::keyClicks(s->searchField(), u"89001"_s);
            QTest::keyClick(s->searchField(), Qt::Key_Return);
        }
        QCOMPARE(s->countOf(a.value(u"id"_s).toString()), 2);
        QVERIFY(s->searchField()->text().isEmpty());
        // Text that matches no product must leave the total at 2.
        QTest::keyClicks(s->searchField(), u"nothing"_s);
        QTest::keyClick(s->searchField(), Qt::Key_Return);
        QCOMPARE(s->_total(), 2);
    }

    // The button offers the stock rounded to a whole number, provided that is above zero and
    // differs from the current count. So 7.6 offers 8, 7.4 offers 7, and 0.4 rounds to 0 and
    // offers nothing. A stock of 5 with 5 already counted has nothing left to offer.
    void stockButton_data()
    {
        QTest::addColumn<double>("stock");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("offered"); // -1: no button
        QTest::newRow("7.6 in stock") << 7.6 << 0 << 8;
        QTest::newRow("7.4 in stock") << 7.4 << 2 << 7;
        QTest::newRow("none in stock") << 0.0 << 0 << -1;
        QTest::newRow("below zero") << -3.0 << 0 << -1;
        QTest::newRow("0.4 rounds to none") << 0.4 << 0 << -1;
        QTest::newRow("count equals stock") << 5.0 << 5 << -1;
    }
    void stockButton()
    {
        QFETCH(double, stock);
        QFETCH(int, count);
        QFETCH(int, offered);
        const QVariantMap row{{u"qty"_s, stock}};
        const auto got = stockButtonCount(row, count);
        // An empty result becomes -1, which can't be mistaken for an offer because the offers are
        // above zero. The function takes a plain map and a count, so no till is needed.
        QCOMPARE(got.value_or(-1), offered);
    }

    void stockButtonSetsTheCount()
    {
        Till till;
        const Row p = till.addProduct(u"Atta"_s, 100, u"A1"_s); // 10 in stock
        till.show(1280, 720);
        LabelsScreen* s = openLabelsScreen(*till.ctx, till.home());
        QTRY_COMPARE(s->productModel()->rowCount(), 1);
        // The row is read from the model again for every press, as press() finds the card by
        // equality.
        press(s, s->productModel()->rowAt(0), LabelCardDelegate::Part::Stock);
        QCOMPARE(s->countOf(p.value(u"id"_s).toString()), 10);
        press(s, s->productModel()->rowAt(0), LabelCardDelegate::Part::Stock); // hidden now: nothing
        // Plus must start from the count the stock button set, so 10 becomes 11.
        press(s, s->productModel()->rowAt(0), LabelCardDelegate::Part::Plus);
        QCOMPARE(s->countOf(p.value(u"id"_s).toString()), 11);
    }

    // A print that fails must say so, free the screen for another try and keep the counts, so the
    // labels need not be counted again.
    void printReportsAndKeepsCounts()
    {
        Till till;
        const Row a = till.addProduct(u"Atta"_s, 100, u"A1"_s);
        till.show(1280, 720);
        LabelPrinterChoice c;
        c.mode = u"bluetooth"_s;
        c.btMac = u"AA:BB:CC:DD:EE:02"_s;
        c.btName = u"Shelf printer"_s;
        till.session->setLabelPrinter(c);
        // The empty text doesn't matter here, since printing fails in connectTo() and paired()
        // supplies no part of the message.
        setBtTransport(std::make_unique<NoBt>(QString()));
        LabelsScreen* s = openLabelsScreen(*till.ctx, till.home());
        QTRY_COMPARE(s->productModel()->rowCount(), 1);
        s->_set(a, 2);
        // The handler must be waiting before the click, because the failed print falls back to a
        // dialog that would otherwise stay open.
        test::onDialog<QDialog>([](QDialog* d) { d->reject(); }); // the fallback print dialog
        s->printButton()->click();
        Till::settle();
        // The message names the printer by btName, not by its address.
        QCOMPARE(shownMessage(till), tovik::tr(u"Label printer error: Could not connect to Shelf printer"_s));
        QVERIFY(!s->busy());
        QCOMPARE(s->_total(), 2);
    }

    // Width is accepted from 20 to 120 and height from 15 to 120, with the bounds included.
    // Anything else leaves the stored 50 x 30 alone: 121 is one too wide, and "wide" is no number.
    // Decimals are kept, so 62.5 is stored as 62.5.
    void sizeDialog_data()
    {
        QTest::addColumn<QString>("w");
        QTest::addColumn<QString>("h");
        QTest::addColumn<double>("storedW");
        QTest::addColumn<double>("storedH");
        QTest::newRow("10 x 10 keeps the old size") << u"10"_s << u"10"_s << 50.0 << 30.0;
        QTest::newRow("lower bounds") << u"20"_s << u"15"_s << 20.0 << 15.0;
        QTest::newRow("upper bounds") << u"120"_s << u"120"_s << 120.0 << 120.0;
        QTest::newRow("too wide") << u"121"_s << u"30"_s << 50.0 << 30.0;
        QTest::newRow("letters") << u"wide"_s << u"30"_s << 50.0 << 30.0;
        QTest::newRow("decimals") << u"62.5"_s << u"29"_s << 62.5 << 29.0;
    }
    void sizeDialog()
    {
        QFETCH(QString, w);
        QFETCH(QString, h);
        QFETCH(double, storedW);
        QFETCH(double, storedH);
        Till till;
        till.show(1280, 720);
        openLabelPrinterSettings(*till.ctx, till.home());
        Till::settle();
        auto* settings = qobject_cast<LabelPrinterSettings*>(till.root->navigator()->currentWidget());
        QVERIFY(settings);
        bool closed = false;
        test::onDialog<QDialog>([&](QDialog* d) {
            // The dialog must open with the size in force. The 50 here is also what the refused
            // rows expect to find afterwards.
            QCOMPARE(d->findChild<FormField*>(u"widthField"_s)->text(), u"50"_s);
            d->findChild<FormField*>(u"widthField"_s)->edit()->setText(w);
            d->findChild<FormField*>(u"heightField"_s)->edit()->setText(h);
            d->findChild<QPushButton*>(u"saveButton"_s)->click();
            // Read inside the handler, right after the click, to show that the save button itself
            // closed the dialog.
            closed = !d->isVisible();
        });
        settings->_pickSize();
        QVERIFY(closed); // the dialog closes either way
        QCOMPARE(till.session->labelWidthMm(), storedW);
        QCOMPARE(till.session->labelHeightMm(), storedH);
    }

    // A chip stores its size at once, without the save button. 38 x 25 differs from the starting
    // 50 x 30 in both numbers, so neither check can pass by accident.
    void presetChipStoresItsSize()
    {
        Till till;
        till.show(1280, 720);
        openLabelPrinterSettings(*till.ctx, till.home());
        Till::settle();
        auto* settings = qobject_cast<LabelPrinterSettings*>(till.root->navigator()->currentWidget());
        test::onDialog<QDialog>([](QDialog* d) {
            const auto chips = d->findChildren<QPushButton*>(u"sizeChip"_s);
            QCOMPARE(chips.size(), 8);
            // The chips are picked by position, so the text is checked before the click. A
            // reordered list fails here and not with a puzzling size below.
            QCOMPARE(chips[3]->text(), isolate(u"38 x 25"_s));
            chips[3]->click();
        });
        settings->_pickSize();
        QCOMPARE(till.session->labelWidthMm(), 38.0);
        QCOMPARE(till.session->labelHeightMm(), 25.0);
    }

    void switchesAndModes()
    {
        Till till;
        till.show(1280, 720);
        openLabelPrinterSettings(*till.ctx, till.home());
        Till::settle();
        auto* settings = qobject_cast<LabelPrinterSettings*>(till.root->navigator()->currentWidget());
        // One click has to give false, so this also relies on both switches starting out on.
        settings->nameSwitch()->click();
        QCOMPARE(till.session->labelShowName(), false);
        Till::settle();
        settings->priceSwitch()->click();
        QCOMPARE(till.session->labelShowPrice(), false);
        Till::settle();
        // The printer row is absent while labels go through the print dialog. It must be there at
        // the end of the test, once the mode is "direct".
        QVERIFY(!settings->findChild<QWidget*>(u"printerRow"_s));
        // Choosing "direct" goes straight on to the printer list.
        int dialogs = 0;
        QString secondTitle;
        test::onDialog<QDialog>([&](QDialog* d) {
            ++dialogs;
            const auto choices = d->findChildren<TrButton*>(u"choice"_s);
            QCOMPARE(choices.size(), 2);
            // The second handler is registered inside the first, before the click, because
            // choosing the mode opens the printer list straight away.
            test::onDialog<QDialog>([&](QDialog* next) {
                ++dialogs;
                secondTitle = next->findChild<Text*>(u"dialogTitle"_s)->source();
                next->reject();
            });
            choices[1]->click();
        });
        settings->_pickMode();
        Till::settle();
        QCOMPARE(dialogs, 2);
        QCOMPARE(secondTitle, u"Choose label printer"_s);
        // Rejecting the printer list does not undo the mode: it was stored when the choice was
        // made.
        QCOMPARE(till.session->labelMode(), u"direct"_s);
        QVERIFY(settings->findChild<QWidget*>(u"printerRow"_s));
    }

    // With Bluetooth chosen but no printer picked, the settings ask the transport for its paired
    // printers. The reason given by paired() must reach the cashier inside the message.
    void printerListFailure()
    {
        Till till;
        till.show(1280, 720);
        LabelPrinterChoice c;
        c.mode = u"bluetooth"_s;
        till.session->setLabelPrinter(c);
        setBtTransport(std::make_unique<NoBt>(u"Bluetooth is turned off"_s));
        openLabelPrinterSettings(*till.ctx, till.home());
        Till::settle();
        auto* settings = qobject_cast<LabelPrinterSettings*>(till.root->navigator()->currentWidget());
        QVERIFY(settings->findChild<QWidget*>(u"langRow"_s));
        settings->_pickPrinter();
        Till::settle();
        QCOMPARE(shownMessage(till), tovik::tr(u"Could not list printers: Bluetooth is turned off"_s));
    }
};

QTEST_MAIN(TestLabelsScreen)
#include "tst_labels_screen.moc"
