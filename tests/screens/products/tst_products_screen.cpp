// The catalogue screen: search, limit, low stock, permissions, grid or list; and pictures of
// it, the product form, the label screen and the label settings in both languages and themes.
#include "core/i18n/language.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "screens/label_settings/label_printer_settings.h"
#include "screens/labels_screen/labels_screen.h"
#include "screens/product_form/product_form.h"
#include "screens/products_screen/csv_actions.h"
#include "screens/products_screen/csv_import_dialog.h"
#include "screens/products_screen/product_rows_model.h"
#include "screens/products_screen/product_tile_delegate.h"
#include "screens/products_screen/products_screen.h"
#include "screens/shots.h"
#include "screens/till_fixture.h"
#include "screens/ui/db_view.h"
#include "screens/ui/form_field.h"
#include "screens/ui/text.h"
#include "screens/ui/tr_button.h"

#include <QAbstractItemModelTester>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTableView>
#include <QThreadPool>
#include <QToolButton>

using namespace tovik;
using namespace Qt::Literals::StringLiterals;
using tovik::test::Till;

namespace {

// Finds the entry by its screen name among the visible ones, because the index given to select()
// counts only visible entries and can shift with permissions. The settle lets the switch take
// effect before the current content is read. The cast gives null when another screen is showing,
// so callers check the result or would fail on first use.
ProductsScreen* productsScreen(Till& till)
{
    const auto visible = till.home()->visible();
    for (int i = 0; i < visible.size(); ++i)
        if (visible[i].screen == QLatin1String("ProductsScreen"))
            till.home()->select(i);
    Till::settle(60);
    return qobject_cast<ProductsScreen*>(till.home()->currentContent());
}

// Keeps the model's own order, so a comparison with the result checks sorting as well as content.
QStringList names(ProductsScreen* s)
{
    QStringList out;
    for (const Row& r : s->productModel()->rows())
        out << r.value(u"name"_s).toString();
    return out;
}

// Saves six products through saveProduct, with the opening quantity passed apart from the field
// map. Names go through fromUtf8 because one of them is not Latin; codes and categories are plain
// ASCII, so fromLatin1 is enough. The tests rely on these exact values, so a change here moves
// their expected counts and prices.
void stock(Till& till)
{
    struct P {
        const char* name;
        double price, cost, qty, min;
        const char* code;
        const char* cat;
    };
    // Each row serves a check below. The oil has no barcode and 3 in stock against an alert level
    // of 6; Surf Excel sits at 0 with level 0; the chocolate has a fractional stock of 7.5; three
    // barcodes share the prefix 8964000; three products are in Grocery.
    const P items[] = {
        {"Basmati Rice 5kg", 1850, 1600, 24, 5, "8964000123451", "Grocery"},
        {"Cooking Oil 1L", 620, 560, 3, 6, "", "Grocery"},
        {"Lipton Tea 475g", 1150, 990, 12, 4, "8964000777771", "Tea"},
        {"Surf Excel 1kg", 890, 800, 0, 0, "SX-1KG", "Cleaning"},
        {"چینی 1 کلو", 160, 145, 40, 10, "8964000555559", "Grocery"},
        {"Dairy Milk Chocolate", 250, 210, 7.5, 2, "7622300000014", "Sweets"},
    };
    for (const P& p : items) {
        const QString id = newId();
        till.db().saveProduct({{u"id"_s, id},
                               {u"name"_s, QString::fromUtf8(p.name)},
                               {u"sale_price"_s, p.price},
                               {u"purchase_price"_s, p.cost},
                               {u"min_stock"_s, p.min},
                               {u"unit"_s, u"pcs"_s},
                               {u"barcode"_s, QString::fromLatin1(p.code)},
                               {u"category"_s, QString::fromLatin1(p.cat)}},
                              true, p.qty);
    }
}

// Takes the whole main window. Dialogs are windows of their own, so the tests pass those to
// test::saveShot directly.
void shot(Till& till, const QString& name) { test::saveShot(till.root.get(), name); }

} // namespace

// Qt Test runs each private slot as a test, once per row of its _data partner where there is one.
// Every test builds its own Till, so no products or settings carry over between rows. The screen
// loads its list on a worker thread, which is why results are awaited with QTRY macros or a settle
// instead of being compared at once.
class TestProductsScreen : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after every test row. Language and layout direction belong to the whole
    // process, so a picture row in Urdu would otherwise leave the next row's Till with the wrong
    // texts and direction.
    void cleanup()
    {
        setCurrentLanguage(u"en"_s);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // The list is read beside the screen. A code typed or scanned with Enter before its
    // answer is in opens the product once the answer for that very text says it is the
    // only one; an answer for an older text never does, nor a late list replace a newer one.
    void enterBeforeTheAnswer_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after"); // typed after Enter, before any answer
        QTest::addColumn<QString>("opened");
        QTest::newRow("one match") << u"8964000777771"_s << QString() << u"Lipton Tea 475g"_s;
        // The extra 5 makes the field hold 89640007777715, which no stocked barcode contains. The
        // answer for the text Enter was pressed on is then out of date and must open nothing.
        QTest::newRow("typed on after Enter") << u"8964000777771"_s << u"5"_s << QString();
        // Three stocked barcodes begin with 8964000, so Enter has no single product to open.
        QTest::newRow("several matches") << u"8964000"_s << QString() << QString();
        QTest::newRow("nothing matches") << u"zzz"_s << QString() << QString();
    }
    // Types in two parts to get a finished answer for the older text waiting while the newer text
    // and Enter go in, then checks both what opened and what is listed.
    void enterBeforeTheAnswer()
    {
        QFETCH(QString, typed);
        QFETCH(QString, after);
        QFETCH(QString, opened);
        Till till;
        stock(till);
        till.show(1280, 720);
        ProductsScreen* s = productsScreen(till);
        // The first, unfiltered load must be in before typing starts, or its answer would mix with
        // the ones under test.
        QTRY_COMPARE(s->productModel()->rowCount(), 6);
        QAbstractItemModelTester tester(s->productModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // For 8964000777771 this types 8964, a prefix that matches three products. The text zzz is
        // shorter than four characters, so it goes in whole here and the mid(4) below adds
        // nothing.
        QTest::keyClicks(s->searchField(), typed.left(4));
        QThreadPool::globalInstance()->waitForDone(); // that answer waits behind what follows
        QTest::keyClicks(s->searchField(), typed.mid(4));
        QTest::keyClick(s->searchField(), Qt::Key_Return);
        QTest::keyClicks(s->searchField(), after);
        // Still on the first screen: Enter alone opens nothing while the answer for the full text
        // is outstanding.
        QCOMPARE(till.root->navigator()->depth(), 1);
        QTRY_VERIFY(!s->productQuery()->isLoading());
        Till::settle();
        QCOMPARE(till.root->navigator()->depth(), opened.isEmpty() ? 1 : 2);
        if (!opened.isEmpty()) {
            auto* form = qobject_cast<ProductForm*>(till.root->navigator()->currentWidget());
            QVERIFY(form);
            QCOMPARE(form->findChild<FormField*>(u"nameField"_s)->text(), opened);
        }
        // What is listed is the answer for what the field holds now.
        for (const Row& r : s->productModel()->rows())
            QVERIFY(r.value(u"barcode"_s).toString().contains(s->searchField()->text())
                    || r.value(u"name"_s).toString().contains(s->searchField()->text(), Qt::CaseInsensitive));
    }

    // Walks one screen through its states in order: full list, search by name, search by category,
    // low stock alone, then low stock with a search. Each step starts from the field text and chip
    // state the previous one left.
    void searchLowStockAndLimit()
    {
        Till till;
        stock(till);
        // More than the screen lists: the first 1000 by name, the rest through the search.
        {
            // The block ends the transaction before the bump below, and one commit covers all
            // thousand inserts.
            AppDb::Transaction tx(till.db());
            // The number is padded to four digits, as in Bulk 0007, so order by name equals
            // numeric order. The alert level of -1 keeps these rows out of the low stock list,
            // since a stock of 0 is not at most -1.
            for (int i = 0; i < 1000; ++i)
                till.db().exec(
                    u"INSERT INTO products (id, name, sale_price, min_stock, updated_at) VALUES (?, ?, 1, -1, 1)"_s,
                    {newId(), u"Bulk %1"_s.arg(i, 4, 10, QLatin1Char('0'))});
            tx.commit();
        }
        // The rows went in as plain SQL and not through saveProduct, so the bump is made by hand,
        // after the commit and before the screen is built.
        till.db()._bump();
        till.show(1280, 720);
        ProductsScreen* s = productsScreen(till);
        QVERIFY(s);
        QAbstractItemModelTester tester(s->productModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // There are 1006 products in all. By name Basmati comes first and the Bulk rows follow,
        // which fills the limit long before Surf Excel.
        QTRY_COMPARE(s->productModel()->rowCount(), ProductsScreen::kLimit);
        QCOMPARE(names(s).first(), u"Basmati Rice 5kg"_s);
        QVERIFY(!names(s).contains(u"Surf Excel 1kg"_s)); // past the first 1000 by name
        QTest::keyClicks(s->searchField(), u"surf"_s);
        QTRY_COMPARE(names(s), QStringList{u"Surf Excel 1kg"_s}); // reran at once, no delay
        QTest::keyClick(s->searchField(), Qt::Key_Return);        // one match: Enter opens it
        QCOMPARE(till.root->navigator()->depth(), 2);
        // Leaves the product form that Enter opened, so the search goes on from the list.
        till.root->navigator()->pop();
        Till::settle();
        // No product name contains this word. The three hits are the rice, the oil and the sugar
        // with the Urdu name, found through their category and despite the lower case.
        s->searchField()->setText(u"grocery"_s);
        QTRY_COMPARE(names(s).size(), 3);
        // Cleared before the chip is clicked, because the two filters combine: with the search
        // still in place Surf Excel, in Cleaning, would be missing.
        s->searchField()->clear();
        s->lowStockChip()->click();
        // Stock at most the alert level, a product at 0 with no alert level among them.
        QTRY_COMPARE(names(s), (QStringList{u"Cooking Oil 1L"_s, u"Surf Excel 1kg"_s}));
        // Checks the listed rows against isLowStock too, so that the filter of the query and the
        // rule applied to a single row agree.
        for (const Row& r : s->productModel()->rows())
            QVERIFY(isLowStock(r));
        // The chip is still on here, so this is the empty result of both filters together; the
        // next click leaves the search alone.
        s->searchField()->setText(u"zzz"_s);
        QTRY_VERIFY(s->emptyText()->isVisible());
        s->lowStockChip()->click();
        QTRY_VERIFY(s->emptyText()->isVisible()); // "No products yet" also when a search leaves nothing
    }

    void permissions_data()
    {
        QTest::addColumn<QString>("perms");
        QTest::addColumn<bool>("canEdit");
        QTest::addColumn<bool>("seesCost");
        QTest::newRow("owner") << QString() << true << true;
        QTest::newRow("products only") << u"sell,products"_s << true << false;
        QTest::newRow("cost only") << u"sell,cost"_s << false << true;
        QTest::newRow("seller") << u"sell"_s << false << false;
    }
    // Opens the screen under one set of permissions and checks three effects: the add button,
    // whether a product opens, and which texts the delegate gives for a row. The texts are asked
    // for directly, so no painting is needed.
    void permissions()
    {
        QFETCH(QString, perms);
        QFETCH(bool, canEdit);
        QFETCH(bool, seesCost);
        // The comma-joined permissions go in as one list element and are not split here. An empty
        // list is the owner's case.
        Till till(perms.isEmpty() ? QStringList{} : QStringList{perms});
        stock(till);
        till.show(1280, 720);
        ProductsScreen* s = productsScreen(till);
        QVERIFY(s);
        QTRY_VERIFY(s->productModel()->rowCount() > 0);
        QCOMPARE(s->addButton()->isVisible(), canEdit);
        // Called directly and not through a click, so the refusal without edit permission is
        // tested in openProduct itself: the depth stays at 1.
        s->openProduct(0);
        Till::settle();
        QCOMPARE(till.root->navigator()->depth(), canEdit ? 2 : 1);
        till.root->navigator()->popToFirst();
        Till::settle();
        // Returns a copy, and an empty Row when the name is not listed, which then fails the text
        // comparison that uses it.
        const auto rowOf = [&](const QString& name) {
            for (const Row& r : s->productModel()->rows())
                if (r.value(u"name"_s).toString() == name)
                    return r;
            return Row();
        };
        ProductTileDelegate* d = s->delegate();
        d->setGrid(true);
        // The last line of a tile is the cost for those who may see it, and otherwise the barcode.
        // The oil has no code and so shows the words in its place, while Surf Excel below shows
        // SX-1KG.
        QCOMPARE(d->texts(rowOf(u"Cooking Oil 1L"_s)).last(),
                 seesCost ? u"Cost "_s + isolate(u"560.00"_s) : u"no barcode"_s);
        QCOMPARE(d->texts(rowOf(u"Surf Excel 1kg"_s)).last(),
                 seesCost ? u"Cost "_s + isolate(u"800.00"_s) : isolate(u"SX-1KG"_s));
        d->setGrid(false);
        // In list mode the third text holds the barcode, followed by cost and profit if allowed:
        // 1150 - 990 gives 160.00.
        QCOMPARE(d->texts(rowOf(u"Lipton Tea 475g"_s))[2],
                 isolate(u"8964000777771"_s)
                     + (seesCost ? u"  •  Cost "_s + isolate(u"990.00"_s) + u"  •  Profit "_s + isolate(u"160.00"_s)
                                 : QString()));
        // The list's last text is the stock with its unit, and a fractional quantity is written
        // with three decimals, so 7.5 becomes 7.500.
        QCOMPARE(d->texts(rowOf(u"Dairy Milk Chocolate"_s)).last(), isolate(u"7.500"_s) + u' ' + isolate(u"pcs"_s));
    }

    void gridChoice_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("pref"); // "", "true", "false"
        QTest::addColumn<bool>("grid");
        QTest::newRow("wide window") << 1280 << QString() << true;
        QTest::newRow("narrow window") << 720 << QString() << false;
        QTest::newRow("stored list, wide") << 1280 << u"false"_s << false;
        QTest::newRow("stored grid, narrow") << 720 << u"true"_s << true;
    }
    // With nothing stored, the window width decides between grid and list; a stored choice wins
    // over the width in both directions. The view mode and the tooltip must agree with the choice,
    // and the tooltip names the mode a click would switch to.
    void gridChoice()
    {
        QFETCH(int, width);
        QFETCH(QString, pref);
        QFETCH(bool, grid);
        QJsonObject prefs;
        // The key is left out when nothing is stored, because a missing choice is a different case
        // from a stored false.
        if (!pref.isEmpty())
            prefs.insert(u"products_grid"_s, pref == QLatin1String("true"));
        Till till({}, prefs);
        till.show(width, 800);
        ProductsScreen* s = productsScreen(till);
        QVERIFY(s);
        QCOMPARE(s->_isGrid(), grid);
        QCOMPARE(s->productView()->viewMode(), grid ? QListView::IconMode : QListView::ListMode);
        QCOMPARE(s->gridToggle()->toolTip(), grid ? u"Show as list"_s : u"Show as grid"_s);
        s->gridToggle()->click();
        QCOMPARE(s->_isGrid(), !grid);
        QCOMPARE(till.session->productsGrid(), std::optional<bool>(!grid)); // survives a restart
    }

    // The whole flow on a worker: the file is read and checked, the preview shown, the good
    // rows written on their own connection, and the list follows.
    void importAndExportFromTheScreen()
    {
        Till till;
        stock(till);
        till.show(1280, 720);
        ProductsScreen* s = productsScreen(till);
        QTRY_COMPARE(s->productModel()->rowCount(), 6);
        const QString file = till.dir.file(u"import.csv"_s);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // One good row and two bad ones: the second has an empty price, and the third carries the
        // barcode Lipton Tea already has. The summary below therefore counts 1 ready and 2 with
        // problems, and the list grows from 6 to 7.
        f.write("name;barcode;price;qty\r\nZafran 1g;ZF1;900;4\r\nNo price;ZF2;;1\r\nDupe;8964000777771;10;1\r\n");
        f.close();
        QString summary;
        bool importEnabled = false;
        // Set up before the import starts, so that it is in place when the preview opens. Summary
        // and button state are copied out before the click, and compared only after the import has
        // finished.
        test::onDialog<CsvImportDialog>([&](CsvImportDialog* d) {
            summary = d->summary()->source();
            importEnabled = d->importButton()->isEnabled();
            d->importButton()->click();
        });
        runCsvImport(*till.session, s, file);
        QTRY_COMPARE(s->productModel()->rowCount(), 7);
        QCOMPARE(summary, isolate(u"1"_s) + u" rows ready, "_s + isolate(u"2"_s) + u" with problems (not imported)"_s);
        QVERIFY(importEnabled);
        // The file says ZF1 and the lookup asks for zf1, so this also checks that barcodes are
        // found regardless of case.
        QCOMPARE(till.db().productByBarcode(u"zf1"_s).value().value(u"qty"_s).toDouble(), 4.0);

        const QString out = till.dir.file(u"export.csv"_s);
        runCsvExport(*till.session, s, out);
        QTRY_VERIFY(QFile::exists(out));
        QFile back(out);
        QVERIFY(back.open(QIODevice::ReadOnly));
        // Reads the export back with the reader the import format uses: the six stocked products
        // and the imported one must all return as rows.
        QCOMPARE(readProductCsv(back.readAll()).rows.size(), 7);
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("lang");
        for (const char* theme : {"light", "dark"})
            for (const char* lang : {"en", "ur"})
                QTest::addRow("%s-%s", theme, lang) << QString::fromLatin1(theme) << QString::fromLatin1(lang);
    }
    // Makes pictures for the eye and checks little beyond the screens having opened and loaded.
    // The steps share one window, so each pushed screen is popped again before the next part, and
    // the settles give layout and loading time to finish before a picture is taken.
    void pictures()
    {
        QFETCH(QString, theme);
        QFETCH(QString, lang);
        const QString tag = theme + u'-' + lang;
        Till till({}, QJsonObject{{u"theme"_s, theme}, {u"lang"_s, lang}});
        stock(till);
        till.show(1280, 720);
        ProductsScreen* s = productsScreen(till);
        QVERIFY(s);
        QTRY_VERIFY(s->productModel()->rowCount() > 0);
        // Set explicitly, so the picture does not depend on what the width would choose.
        s->_setGrid(true);
        Till::settle(300);
        shot(till, u"products-grid-"_s + tag);
        s->_setGrid(false);
        Till::settle(100);
        shot(till, u"products-list-"_s + tag);
        till.root->resize(420, 800);
        Till::settle(200);
        shot(till, u"products-narrow-"_s + tag);
        openProductForm(*till.ctx, till.home(), s->productModel()->rowAt(1));
        Till::settle(100);
        shot(till, u"form-narrow-"_s + tag);
        till.root->navigator()->pop();
        openLabelsScreen(*till.ctx, till.home())->_set(s->productModel()->rowAt(0), 12);
        Till::settle(100);
        shot(till, u"labels-narrow-"_s + tag);
        till.root->navigator()->pop();
        Till::settle();
        till.root->resize(1280, 720);
        Till::settle(100);

        // No row means a new product; only the barcode is filled in beforehand.
        ProductForm* fresh = openProductForm(*till.ctx, till.home(), std::nullopt, u"8964000123468"_s);
        Till::settle(100);
        shot(till, u"form-new-"_s + tag);
        fresh->_save(); // nothing typed: the messages show under their fields
        // Text set from code is followed by an explicit _validate, so the messages in the picture
        // match the new value.
        fresh->rateField()->edit()->setText(u"120"_s);
        fresh->_validate();
        Till::settle(50);
        shot(till, u"form-errors-"_s + tag);
        till.root->navigator()->pop();
        Till::settle();
        ProductForm* edit = openProductForm(*till.ctx, till.home(), s->productModel()->rowAt(0));
        QVERIFY(edit);
        Till::settle(100);
        shot(till, u"form-edit-"_s + tag);
        // The handler must be waiting before _labels() opens the dialog. It takes the picture and
        // then rejects, which closes the dialog without choosing a count.
        test::onDialog<QDialog>([&](QDialog* d) {
            test::saveShot(d, u"label-count-dialog-"_s + tag);
            d->reject();
        });
        edit->_labels();
        till.root->navigator()->pop();
        Till::settle();

        LabelsScreen* labels = openLabelsScreen(*till.ctx, till.home());
        QTRY_VERIFY(labels->productModel()->rowCount() > 0);
        labels->_set(labels->productModel()->rowAt(0), 3);
        labels->_set(labels->productModel()->rowAt(2), 1);
        Till::settle(100);
        shot(till, u"labels-"_s + tag);
        openLabelPrinterSettings(*till.ctx, labels);
        Till::settle(100);
        shot(till, u"label-settings-"_s + tag);
        test::onDialog<QDialog>([&](QDialog* d) {
            test::saveShot(d, u"label-size-dialog-"_s + tag);
            d->reject();
        });
        qobject_cast<LabelPrinterSettings*>(till.root->navigator()->currentWidget())->_pickSize();
        // The choice is stored through the session while the settings screen is open, so the
        // picture shows how that screen follows a change it did not make itself.
        LabelPrinterChoice c;
        c.mode = u"bluetooth"_s;
        c.btName = u"XP-365B"_s;
        till.session->setLabelPrinter(c);
        Till::settle(100);
        shot(till, u"label-settings-bluetooth-"_s + tag);
        till.root->navigator()->popToFirst();

        // Four rows for the preview: a full one, one without a name, one whose price is not a
        // number, and one with a non-Latin name written as UTF-8 bytes.
        CsvImportPreview preview =
            readProductCsv("name,barcode,price,qty\nGreen "
                           "Tea,111,120,5\n,222,50,1\nSoap,333,abc,2\n\xDA\x86\xD8\xA7\xD8\xA6\xDB\x92,444,90,3\n");
        // Added by hand because readProductCsv is given only the file's bytes and cannot know
        // which barcodes the catalogue already holds.
        preview.rows[0].problems << u"Barcode already used"_s;
        auto* dialog = new CsvImportDialog(preview, till.root.get());
        QAbstractItemModelTester tester(dialog->table()->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Shown with show() and not exec(), so the test keeps control, takes the picture and
        // deletes the dialog itself.
        dialog->show();
        Till::settle(100);
        test::saveShot(dialog, u"csv-preview-"_s + tag);
        delete dialog;
    }
};

QTEST_MAIN(TestProductsScreen)
#include "tst_products_screen.moc"
