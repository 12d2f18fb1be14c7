/*
 * Checks the product form from the opening texts to the rows it leaves in the database. A typical
 * test builds a till, opens the form with openForm(), fills fields with type(), calls _save()
 * directly and then reads the products and stock moves back with SQL. Stock is never a stored
 * number here: it is the sum of a product's moves, so a changed quantity shows up as a new move.
 * The navigator's depth tells whether the form closed: 1 is the home screen alone and 2 is the
 * form above it. The last test takes the whole way round, from an unknown scan on the sell screen
 * through the form and back to the bill.
 */
#include "core/cart/cart_line.h"
#include "core/cart/cart_state.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "core/labels/barcode_symbol.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/product_form/product_form.h"
#include "screens/till_fixture.h"
#include "screens/ui/confirm_dialog.h"
#include "screens/ui/form_field.h"
#include "screens/ui/text.h"
#include "screens/ui/toast_bar.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace tovik;
using namespace Qt::Literals::StringLiterals;
using tovik::test::Till;

namespace {

// Without a product the form starts a new one, and code then fills its barcode field. The pause
// lets the form finish opening before a test touches its fields.
ProductForm* openForm(Till& till, const std::optional<Row>& product = std::nullopt, const QString& code = {})
{
    ProductForm* form = openProductForm(*till.ctx, till.home(), product, code);
    Till::settle();
    return form;
}

// Replaces the whole text in one step and sends no key events. Tests that depend on typing, on
// Return or on the focus use QTest::keyClicks() and keyClick() instead.
void type(FormField* field, const QString& text) { field->edit()->setText(text); }

// Sorted by rowid, so older moves come first and whatever a save adds is found at the end.
Rows movesOf(Till& till, const QString& productId)
{
    return till.db().select(QStringLiteral("SELECT qty, reason FROM stock_moves WHERE product_id = ? ORDER BY rowid"),
                            {productId});
}

// Deleting a product only marks its row, so the count has to leave out the marked ones.
int productCount(Till& till)
{
    return till.db().scalar(QStringLiteral("SELECT COUNT(*) FROM products WHERE deleted = 0")).toInt();
}

QString shownMessage(Till& till)
{
    for (ToastBar* m : till.root->findChildren<ToastBar*>())
        if (m->isVisible())
            return m->message();
    return {};
}

// Adds up the moves as qty, with 0 for a product that has none, where SUM alone would give NULL.
// The name must match exactly, and an unknown name gives an empty Row. Products marked as deleted
// are found too.
Row storedProduct(Till& till, const QString& name)
{
    return till.db()
        .selectOne(
            QStringLiteral("SELECT p.*, COALESCE((SELECT SUM(qty) FROM stock_moves m WHERE m.product_id = p.id), "
                           "0) AS qty FROM products p WHERE name = ?"),
            {name})
        .value_or(Row());
}

} // namespace

class TestProductForm : public QObject {
    Q_OBJECT

private slots:
    // Each row lists the expected error of the three checked fields, and an empty string means the
    // field is accepted. Spaces alone don't count as a name, and a price must be a number above
    // zero.
    void validation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("taxable");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QStringList>("errors"); // name, price, rate
        const QString req = QStringLiteral("Required"), price = QStringLiteral("Enter price"),
                      rate = QStringLiteral("Enter a rate between 0 and 100");
        QTest::newRow("good") << u"Tea"_s << u"120"_s << true << u""_s << QStringList{u""_s, u""_s, u""_s};
        QTest::newRow("blank name") << u"   "_s << u"120"_s << true << u""_s << QStringList{req, u""_s, u""_s};
        QTest::newRow("price 0") << u"Tea"_s << u"0"_s << true << u""_s << QStringList{u""_s, price, u""_s};
        QTest::newRow("price blank") << u"Tea"_s << u""_s << true << u""_s << QStringList{u""_s, price, u""_s};
        QTest::newRow("price letters") << u"Tea"_s << u"abc"_s << true << u""_s << QStringList{u""_s, price, u""_s};
        // A comma between thousands is allowed, so a price can be typed the way it is shown.
        QTest::newRow("price with comma")
            << u"Tea"_s << u"1,250"_s << true << u""_s << QStringList{u""_s, u""_s, u""_s};
        // Both ends of the range are valid: 0 and 100 pass, while 100.5 and -1 are refused.
        QTest::newRow("rate 100") << u"Tea"_s << u"10"_s << true << u"100"_s << QStringList{u""_s, u""_s, u""_s};
        QTest::newRow("rate 0") << u"Tea"_s << u"10"_s << true << u"0"_s << QStringList{u""_s, u""_s, u""_s};
        QTest::newRow("rate 100.5") << u"Tea"_s << u"10"_s << true << u"100.5"_s << QStringList{u""_s, u""_s, rate};
        QTest::newRow("rate -1") << u"Tea"_s << u"10"_s << true << u"-1"_s << QStringList{u""_s, u""_s, rate};
        QTest::newRow("rate letters") << u"Tea"_s << u"10"_s << true << u"five"_s << QStringList{u""_s, u""_s, rate};
        // With tax off the rate is not used, so even letters in it must not block the save.
        QTest::newRow("rate letters, tax off")
            << u"Tea"_s << u"10"_s << false << u"five"_s << QStringList{u""_s, u""_s, u""_s};
        // All three errors appear after one attempt. The check must not stop at the first wrong
        // field.
        QTest::newRow("everything wrong") << u""_s << u"x"_s << true << u"200"_s << QStringList{req, price, rate};
    }
    void validation()
    {
        QFETCH(QString, name);
        QFETCH(QString, price);
        QFETCH(bool, taxable);
        QFETCH(QString, rate);
        QFETCH(QStringList, errors);
        Till till;
        till.show(1280, 720);
        ProductForm* form = openForm(till);
        type(form->nameField(), name);
        type(form->priceField(), price);
        form->taxableSwitch()->setChecked(taxable);
        type(form->rateField(), rate);
        const bool good = errors == QStringList{u""_s, u""_s, u""_s};
        QCOMPARE(form->_save(), good);
        QCOMPARE(form->nameField()->error(), errors[0]);
        QCOMPARE(form->priceField()->error(), errors[1]);
        QCOMPARE(form->rateField()->error(), errors[2]);
        // A refused save must leave no product behind, not even a partly filled one.
        QCOMPARE(productCount(till), good ? 1 : 0);
    }

    void savedRow_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<bool>("taxable");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("storedUnit");
        QTest::addColumn<QString>("storedRate");
        // The unit is trimmed first and replaced by "pcs" if nothing is left, so " kg " is stored
        // as "kg" and two spaces as "pcs".
        QTest::newRow("blank unit is pcs") << u"  "_s << true << u""_s << u"pcs"_s << u""_s;
        QTest::newRow("unit kept") << u" kg "_s << true << u""_s << u"kg"_s << u""_s;
        // The rate is stored as text and a whole number gets a decimal, so "5" becomes "5.0". An
        // empty text stands for no rate of its own, and that is also what is left when tax is
        // switched off.
        QTest::newRow("rate 5 is 5.0") << u"pcs"_s << true << u"5"_s << u"pcs"_s << u"5.0"_s;
        QTest::newRow("rate 17.5") << u"pcs"_s << true << u"17.5"_s << u"pcs"_s << u"17.5"_s;
        QTest::newRow("tax off drops the rate") << u"pcs"_s << false << u"5"_s << u"pcs"_s << u""_s;
    }
    void savedRow()
    {
        QFETCH(QString, unit);
        QFETCH(bool, taxable);
        QFETCH(QString, rate);
        QFETCH(QString, storedUnit);
        QFETCH(QString, storedRate);
        Till till;
        till.show(1280, 720);
        ProductForm* form = openForm(till);
        type(form->nameField(), QStringLiteral("  Green Tea "));
        form->descriptionField()->setPlainText(QStringLiteral("Loose leaf\n250 g"));
        type(form->priceField(), QStringLiteral("1,250"));
        type(form->costField(), QStringLiteral("900.5"));
        type(form->unitField(), unit);
        form->taxableSwitch()->setChecked(taxable);
        type(form->rateField(), rate);
        QVERIFY(form->_save());
        // Looked up by the trimmed name, so finding the row at all proves that the spaces around
        // it were removed.
        const Row p = storedProduct(till, QStringLiteral("Green Tea"));
        QCOMPARE(p.value(QStringLiteral("unit")).toString(), storedUnit);
        QCOMPARE(p.value(QStringLiteral("tax_rate")).toString(), storedRate);
        QCOMPARE(p.value(QStringLiteral("taxable")).toInt(), taxable ? 1 : 0);
        QCOMPARE(p.value(QStringLiteral("sale_price")).toDouble(), 1250.0);
        QCOMPARE(p.value(QStringLiteral("purchase_price")).toDouble(), 900.5);
        QCOMPARE(p.value(QStringLiteral("description")).toString(), QStringLiteral("Loose leaf\n250 g"));
        // A freshly saved product must carry synced 0, which marks it as not yet synced.
        QCOMPARE(p.value(QStringLiteral("synced")).toInt(), 0);
        QCOMPARE(till.root->navigator()->depth(), 1); // the form closed
    }

    void initialTexts()
    {
        Till till;
        till.show(1280, 720);
        Row r = till.addProduct(QStringLiteral("Rice"), 12.5, QStringLiteral("R1"));
        // These values are changed in the row handed to the form and not in the database, so the
        // form can be shown odd data without storing it.
        r.insert(QStringLiteral("tax_rate"), QStringLiteral("abc"));
        r.insert(QStringLiteral("taxable"), 0);
        r.insert(QStringLiteral("min_stock"), 0);
        r.insert(QStringLiteral("unit"), QString());
        ProductForm* form = openForm(till, r);
        // A fraction is shown with three decimals and a whole number with none, hence 12.500 for
        // the price and 10 for the stock.
        QCOMPARE(form->priceField()->text(), QStringLiteral("12.500"));
        QCOMPARE(form->qtyField()->text(), QStringLiteral("10"));
        // A minimum stock of 0 shows as an empty field, and so does the cost of a product that was
        // added without one.
        QCOMPARE(form->minStockField()->text(), QString());
        QCOMPARE(form->costField()->text(), QString());
        QCOMPARE(form->rateField()->text(), QStringLiteral("0")); // a rate that does not parse reads 0
        QCOMPARE(form->unitField()->text(), QStringLiteral("pcs"));
        QVERIFY(!form->taxableSwitch()->isChecked());
        // isVisibleTo() asks whether the field would show if the form did, so the answer doesn't
        // depend on the state of the window.
        QVERIFY(!form->rateField()->isVisibleTo(form));
        ProductForm* fresh = openForm(till, std::nullopt, QStringLiteral("8901234"));
        QCOMPARE(fresh->barcodeField()->text(), QStringLiteral("8901234"));
        QVERIFY(fresh->taxableSwitch()->isChecked());
    }

    // A save writes the difference between the typed and the opened stock as one move, and no move
    // when they are equal. From 10 to 7 gives -3, and a blank field counts as 0, so 10 becomes
    // -10. A new product has no earlier stock: typing 5 writes 5 with the reason "opening", while
    // changes to a known product are marked "adjust".
    void stockMoveOfTheChange_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<QList<double>>("openedMoves");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<double>>("moves"); // written by the save
        QTest::addColumn<QString>("reason");
        QTest::newRow("new, blank") << true << QList<double>{} << u""_s << QList<double>{} << u""_s;
        QTest::newRow("new, 0") << true << QList<double>{} << u"0"_s << QList<double>{} << u""_s;
        QTest::newRow("new, 5") << true << QList<double>{} << u"5"_s << QList<double>{5} << u"opening"_s;
        QTest::newRow("10 to 7") << false << QList<double>{10} << u"7"_s << QList<double>{-3} << u"adjust"_s;
        QTest::newRow("10 unchanged") << false << QList<double>{10} << u"10"_s << QList<double>{} << u""_s;
        QTest::newRow("10 to blank") << false << QList<double>{10} << u""_s << QList<double>{-10} << u"adjust"_s;
        // 10.1 + 0.2 is stored as 10.299999...; the field shows 10.300 and left so moves nothing.
        QTest::newRow("sum with a sliver, unchanged")
            << false << QList<double>{10.1, 0.2} << u"10.300"_s << QList<double>{} << u""_s;
    }
    void stockMoveOfTheChange()
    {
        QFETCH(bool, isNew);
        QFETCH(QList<double>, openedMoves);
        QFETCH(QString, typed);
        QFETCH(QList<double>, moves);
        QFETCH(QString, reason);
        Till till;
        till.show(1280, 720);
        std::optional<Row> opened;
        int before = 0;
        if (!isNew) {
            const QString id = newId();
            // The first amount is given as the opening stock of a new product. The loop below adds
            // the others by saving the same product again, so a stock of 10.1 and 0.2 really
            // consists of two moves.
            till.db().saveProduct({{QStringLiteral("id"), id},
                                   {QStringLiteral("name"), QStringLiteral("Oil")},
                                   {QStringLiteral("sale_price"), 300.0}},
                                  true, openedMoves.value(0));
            for (int i = 1; i < openedMoves.size(); ++i)
                till.db().saveProduct(till.db().productById(id).value(), false, openedMoves[i]);
            // Read again after the last move, so the form opens with the full sum.
            opened = till.db().productById(id);
            // The moves made while preparing the product are counted here, so that the checks
            // below look only at what the form's save adds.
            before = int(movesOf(till, id).size());
        }
        ProductForm* form = openForm(till, opened);
        if (isNew) {
            type(form->nameField(), QStringLiteral("Oil"));
            type(form->priceField(), QStringLiteral("300"));
        }
        type(form->qtyField(), typed);
        QVERIFY(form->_save());
        // For a new product the id is not known to the test, so it is found by the name that both
        // kinds of case share.
        const QString id = storedProduct(till, QStringLiteral("Oil")).value(QStringLiteral("id")).toString();
        const Rows all = movesOf(till, id);
        QCOMPARE(all.size() - before, moves.size());
        for (int i = 0; i < moves.size(); ++i) {
            QCOMPARE(all[before + i].value(QStringLiteral("qty")).toDouble(), moves[i]);
            QCOMPARE(all[before + i].value(QStringLiteral("reason")).toString(), reason);
        }
    }

    // Another product's barcode blocks the save, found through leading zeros and letter case.
    void takenBarcode_data()
    {
        // Codes are compared without leading zeros, letter case or blanks around them. So 000123
        // and 123 clash in either direction, while 123 and 1234 do not, since a shared beginning
        // is not enough. An empty code never clashes.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        QTest::newRow("same") << u"8901234"_s << u"8901234"_s << true;
        QTest::newRow("leading zeros stored") << u"000123"_s << u"123"_s << true;
        QTest::newRow("leading zeros typed") << u"123"_s << u"00123"_s << true;
        QTest::newRow("letter case") << u"ABC-9"_s << u"abc-9"_s << true;
        QTest::newRow("blanks around") << u"777"_s << u" 777 "_s << true;
        QTest::newRow("other code") << u"123"_s << u"1234"_s << false;
        QTest::newRow("blank") << u"123"_s << u""_s << false;
    }
    void takenBarcode()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        Till till;
        till.show(1280, 720);
        till.addProduct(QStringLiteral("First"), 10, stored);
        ProductForm* form = openForm(till);
        type(form->nameField(), QStringLiteral("Second"));
        type(form->priceField(), QStringLiteral("20"));
        type(form->barcodeField(), typed);
        QCOMPARE(form->_save(), !taken);
        // One product means that the second was refused, two that it was stored.
        QCOMPARE(productCount(till), taken ? 1 : 2);
        if (taken) {
            QCOMPARE(shownMessage(till), tovik::tr(QStringLiteral("Another product already uses this barcode")));
            QCOMPARE(till.root->navigator()->depth(), 2); // the form stays open
        }
    }

    // Two exceptions to the rule above: a product may keep its own barcode when it is saved again,
    // and the code of a deleted product may be used by a new one.
    void ownAndDeletedBarcodesAreFree()
    {
        Till till;
        till.show(1280, 720);
        const Row own = till.addProduct(QStringLiteral("Own"), 10, QStringLiteral("555"));
        const Row gone = till.addProduct(QStringLiteral("Gone"), 10, QStringLiteral("666"));
        till.db().deleteProduct(gone.value(QStringLiteral("id")).toString());
        ProductForm* form = openForm(till, own);
        // The price is changed but the barcode is not, so the save finds the code 555 on the very
        // product being edited.
        type(form->priceField(), QStringLiteral("11"));
        QVERIFY(form->_save());
        ProductForm* fresh = openForm(till);
        type(fresh->nameField(), QStringLiteral("New"));
        type(fresh->priceField(), QStringLiteral("5"));
        type(fresh->barcodeField(), QStringLiteral("666"));
        QVERIFY(fresh->_save());
    }

    void scannedCodeDoesNotSave()
    {
        Till till;
        till.show(1280, 720);
        // Gives the shop one category, so that the category field has something to suggest.
        till.addProduct(u"Tea"_s, 10, u"T1"_s, u"Beverages"_s);
        ProductForm* form = openForm(till);
        form->barcodeField()->edit()->setFocus();
        // Sent as key events, because the Return at the end of a scan is what this test is about.
        // It must move on to the next field and not save a half-filled form.
        QTest::keyClicks(form->barcodeField()->edit(), u"8964000123451"_s);
        QTest::keyClick(form->barcodeField()->edit(), Qt::Key_Return);
        QCOMPARE(productCount(till), 1);
        // The name is still blank. Had Return started a save, this field would show "Required".
        QVERIFY(form->nameField()->error().isEmpty()); // no save was tried
        QCOMPARE(QApplication::focusWidget(), form->categoryField()->edit());
        QVERIFY(form->categoryField()->edit()->completer());
    }

    void generatedCode()
    {
        Till till;
        till.show(1280, 720);
        // The form starts with a text in the barcode field to show that the button replaces it and
        // doesn't need an empty field.
        ProductForm* form = openForm(till, std::nullopt, QStringLiteral("typed"));
        form->findChild<QToolButton*>(QStringLiteral("generateButton"))->click();
        const QString first = form->barcodeField()->text();
        QCOMPARE(first.size(), 13);
        QVERIFY(isValidEan13(first));
        form->_generate();
        QVERIFY(isValidEan13(form->barcodeField()->text()));
        // A second code must differ from the first. A generator that repeated itself would give
        // two products the same barcode.
        QVERIFY(form->barcodeField()->text() != first);
    }

    // Profit is price minus cost, and the margin is the profit as a share of the price, not of the
    // cost: 100 - 75 = 25, and 25 / 100 is 25.0%. A loss gives a negative margin, as 100 - 120 =
    // -20 is -20.0%. A blank field counts as 0, and a price of 0 shows a margin of 0.0 because
    // there is nothing to divide by.
    void profitLine_data()
    {
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("price");
        QTest::addColumn<double>("profit");
        QTest::addColumn<QString>("margin");
        QTest::newRow("price blank") << u"40"_s << u""_s << -40.0 << u"0.0"_s;
        QTest::newRow("quarter") << u"75"_s << u"100"_s << 25.0 << u"25.0"_s;
        QTest::newRow("loss") << u"120"_s << u"100"_s << -20.0 << u"-20.0"_s;
        QTest::newRow("no cost") << u""_s << u"80"_s << 80.0 << u"100.0"_s;
    }
    void profitLine()
    {
        QFETCH(QString, cost);
        QFETCH(QString, price);
        QFETCH(double, profit);
        QFETCH(QString, margin);
        Till till;
        till.show(1280, 720);
        ProductForm* form = openForm(till);
        // Typed key by key, so the line has to follow the fields as a cashier fills them in.
        // Nothing is saved in this test.
        QTest::keyClicks(form->costField()->edit(), cost);
        QTest::keyClicks(form->priceField()->edit(), price);
        QCOMPARE(form->_profit(), profit);
        QCOMPARE(form->profitLine()->text(),
                 QStringLiteral("Profit per unit: ") + isolate(QStringLiteral("PKR ") + money(profit))
                     + QStringLiteral("  (") + isolate(margin) + QStringLiteral("% margin)"));
        // The color follows the sign of the profit: green from zero up, red for a loss.
        QVERIFY(form->profitLine()->styleSheet().contains(profit >= 0 ? QStringLiteral("#16a34a")
                                                                      : QStringLiteral("#dc2626")));
    }

    // The result stays between 1 and 500. A fraction is cut off and not rounded, so 2.7 gives 2.
    // Text that is no number gives one copy, as do 0 and -4, while 1000 is held at 500.
    void labelCopies_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("copies");
        QTest::newRow("0") << u"0"_s << 1;
        QTest::newRow("1") << u"1"_s << 1;
        QTest::newRow("2.7") << u"2.7"_s << 2;
        QTest::newRow("1000") << u"1000"_s << 500;
        QTest::newRow("letters") << u"many"_s << 1;
        QTest::newRow("-4") << u"-4"_s << 1;
    }
    void labelCopies()
    {
        QFETCH(QString, typed);
        QFETCH(int, copies);
        QCOMPARE(ProductForm::labelCopies(typed), copies);
    }

    // A label can be printed before the form is saved, so _labelRow() must take what stands in the
    // fields. The price "1,055" has to arrive as the number 1055.
    void labelRowTakesTheUnsavedTexts()
    {
        Till till;
        till.show(1280, 720);
        const Row r = till.addProduct(QStringLiteral("Soap"), 50, QStringLiteral("S1"));
        ProductForm* form = openForm(till, r);
        type(form->nameField(), QStringLiteral("Soap Bar"));
        type(form->barcodeField(), QStringLiteral("S2"));
        type(form->priceField(), QStringLiteral("1,055"));
        const Row label = form->_labelRow();
        QCOMPARE(label.value(QStringLiteral("name")).toString(), QStringLiteral("Soap Bar"));
        QCOMPARE(label.value(QStringLiteral("barcode")).toString(), QStringLiteral("S2"));
        QCOMPARE(label.value(QStringLiteral("sale_price")).toDouble(), 1055.0);
        // Making the label row must not save anything: the shop still knows the product by its old
        // name and its old barcode S1.
        QCOMPARE(storedProduct(till, QStringLiteral("Soap")).value(QStringLiteral("barcode")).toString(),
                 QStringLiteral("S1"));
    }

    void deleteKeepsPastSales_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void deleteKeepsPastSales()
    {
        QFETCH(bool, confirmed);
        Till till;
        till.show(1280, 720);
        const Row p = till.addProduct(QStringLiteral("Biscuits"), 50, QStringLiteral("B1"));
        // The sale is completed before the product is deleted, so there is history that the
        // deletion could damage.
        CartLine line = CartLine::fromProduct(p);
        line.qty = 2;
        const Row sale = till.db().completeSale(QString(), QString(), {line}, QStringLiteral("cash"), false, 0, 100, 0);
        const Rows itemsBefore = till.db().saleItems(sale.value(QStringLiteral("id")).toString());
        ProductForm* form = openForm(till, p);
        // The answer is set before the click, since the question is asked as part of handling it.
        // confirmAsked() then gives back what the cashier would have read.
        setNextConfirmAnswer(confirmed);
        form->findChild<QToolButton*>(QStringLiteral("deleteButton"))->click();
        Till::settle();
        QCOMPARE(confirmAsked()->title, QStringLiteral("Delete product?"));
        QCOMPARE(confirmAsked()->message, QStringLiteral("Past sales keep their history."));
        QCOMPARE(confirmAsked()->action, QStringLiteral("Delete"));
        QCOMPARE(productCount(till), confirmed ? 0 : 1);
        // A deleted product can no longer be found by its barcode, so a scan at the till won't
        // sell it.
        QCOMPARE(till.db().productByBarcode(QStringLiteral("B1")).has_value(), !confirmed);
        // After a confirmed deletion the form closes. After a cancelled one it stays open on the
        // same product.
        QCOMPARE(till.root->navigator()->depth(), confirmed ? 1 : 2);
        // The row stays, marked; the sale and its lines are as they were.
        QCOMPARE(
            till.db().scalar(QStringLiteral("SELECT deleted FROM products WHERE id = ?"), {p.value(u"id"_s)}).toInt(),
            confirmed ? 1 : 0);
        // The lines are compared as whole rows with the copy taken before the deletion, so any
        // changed value would show.
        QCOMPARE(till.db().saleItems(sale.value(QStringLiteral("id")).toString()), itemsBefore);
        QCOMPARE(itemsBefore.first().value(QStringLiteral("name")).toString(), QStringLiteral("Biscuits"));
    }

    // An unknown scan on the sell screen: "ADD PRODUCT" opens the form with the code, and the
    // saved product is on the bill.
    void addProductFromTheTill()
    {
        Till till;
        till.show(1280, 720);
        // The entry is searched by its label among the visible ones, so the test doesn't depend on
        // its position.
        const auto visible = till.home()->visible();
        for (int i = 0; i < visible.size(); ++i)
            if (visible[i].label == QLatin1String("Sell"))
                till.home()->select(i);
        Till::settle();
        auto* pos = qobject_cast<PosScreen*>(till.home()->currentContent());
        QVERIFY(pos);
        // Hands the code over as a finished input, without going through the search field.
        pos->_submit(QStringLiteral("8964000123451"));
        // The code is no barcode of the shop: the not-found message comes once the search of
        // names has answered.
        ToastBar* bar = nullptr;
        // Looks for a visible toast and leaves it in bar for the lines below. It is a function
        // because QTRY_VERIFY has to repeat the search while the message is still on its way.
        auto shown = [&] {
            for (ToastBar* m : till.root->findChildren<ToastBar*>())
                if (m->isVisible())
                    bar = m;
            return bar != nullptr;
        };
        QTRY_VERIFY(shown());
        // Some other message could be showing, without a button. Its text is then printed with the
        // failure, and the click below never meets a null pointer.
        QVERIFY2(bar->actionButton(), qPrintable(bar->message()));
        bar->actionButton()->click();
        Till::settle();
        auto* form = qobject_cast<ProductForm*>(till.root->navigator()->currentWidget());
        QVERIFY(form);
        QCOMPARE(form->barcodeField()->text(), QStringLiteral("8964000123451"));
        type(form->nameField(), QStringLiteral("Mango Juice"));
        type(form->priceField(), QStringLiteral("180"));
        // This is the opening stock of the new product, not an amount to sell.
        type(form->qtyField(), QStringLiteral("12"));
        QVERIFY(form->_save());
        Till::settle();
        // The test never adds the product to the cart itself, so the line can come only from the
        // save, which handed the product back to the sell screen.
        QCOMPARE(till.ctx->cart().lines().size(), 1);
        const Row onBill = till.ctx->cart().lines().first()->product;
        QCOMPARE(onBill.value(QStringLiteral("name")).toString(), QStringLiteral("Mango Juice"));
        // This qty belongs to the product row and is its stock, so the bill received the row with
        // the opening move of 12 already counted.
        QCOMPARE(onBill.value(QStringLiteral("qty")).toDouble(), 12.0);
        QCOMPARE(till.root->navigator()->depth(), 1);
    }
};

QTEST_MAIN(TestProductForm)
#include "tst_product_form.moc"
