// Every section of a small shop with some history, in light and dark, English and Urdu, wide and
// narrow: each opens over the seeded store without a failed list, and takes the screen's
// direction. Pictures for a person to look at go to $TOVIK_SCREENSHOT_DIR when it is set.
#include "core/cart/cart_line.h"
#include "root/theme.h"
#include "screens/home_screen/more_page.h"
#include "screens/home_screen/nav_item.h"
#include "screens/home_screen/nav_to.h"
#include "screens/shots.h"
#include "screens/till_fixture.h"
#include "screens/ui/toast_bar.h"
#include "support/app_fonts_for_tests.h"

#include <QtTest>

using namespace tovik;
using tovik::test::Till;

namespace {

// Order counts here: the sales, the return, the payment and the purchase need ids of products,
// customers and a supplier that were saved first.
void seed(Till& till)
{
    AppDb& db = till.db();
    const Row atta = till.addProduct(QStringLiteral("Atta Flour 10kg"), 1250, QStringLiteral("4006381333931"),
                                     QStringLiteral("Grocery"));
    const Row tea = till.addProduct(QStringLiteral("Tapal Danedar 950g"), 1480, QStringLiteral("8964000222035"),
                                    QStringLiteral("Grocery"));
    const Row soap =
        till.addProduct(QStringLiteral("صابن لائف بوائے"), 95, QStringLiteral("123"), QStringLiteral("Personal care"));
    const QString ali = db.saveCustomer({{QStringLiteral("name"), QStringLiteral("Ali Raza")},
                                         {QStringLiteral("phone"), QStringLiteral("03001234567")}});
    db.saveCustomer({{QStringLiteral("name"), QStringLiteral("سائرہ بی بی")}, {QStringLiteral("phone"), QString()}});
    const QString supplier = db.saveSupplier({{QStringLiteral("name"), QStringLiteral("Karachi Traders")},
                                              {QStringLiteral("phone"), QStringLiteral("03211234567")}});
    // Builds a cart line from a stored product row and overrides only the quantity, so names and
    // prices come from the product.
    auto line = [](const Row& p, double qty) {
        CartLine l = CartLine::fromProduct(p);
        l.qty = qty;
        return l;
    };
    // The lines come to 2 x 1250 + 1480 = 3980, and 4000 is passed with them.
    db.completeSale({}, {}, {line(atta, 2), line(tea, 1)}, QStringLiteral("cash"), false, 0, 4000, 0);
    // Tied to a customer: the lines come to 2 x 1480 + 3 x 95 = 3245, far above the 1000 passed.
    // The 500 received from the same customer further down follows on from this.
    const Row credit =
        db.completeSale({}, ali, {line(tea, 2), line(soap, 3)}, QStringLiteral("cash"), false, 50, 1000, 0);
    const Row voided = db.completeSale({}, {}, {line(soap, 1)}, QStringLiteral("card"), false, 0, 95, 0);
    db.voidSale(voided.value(QStringLiteral("id")).toString());
    // A return names the row of the sold item, not the product, so the id is read back from the
    // sale. first() needs the sale to have at least one item.
    const QString item =
        db.saleItems(credit.value(QStringLiteral("id")).toString()).first().value(QStringLiteral("id")).toString();
    db.returnItems(credit.value(QStringLiteral("id")).toString(), {{item, 1}}, QString(), true);
    db.receivePayment(ali, 500);
    db.addPurchase(QString(), 2000, atta.value(QStringLiteral("id")).toString(), supplier, 1100, 5);
    db.addCash(QStringLiteral("expense"), false, QStringLiteral("Electricity bill"), 3200);
}

// Hidden toasts are skipped, so only a message on screen at the moment of the call counts. Callers
// let the screen settle first.
bool listFailed(Till& till)
{
    for (ToastBar* t : till.root->findChildren<ToastBar*>())
        if (t->isVisible() && t->message().contains(QStringLiteral("Could not")))
            return true;
    return false;
}

} // namespace

class TestSectionShots : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        captureSystemPalette();
        test::useAppFonts();
    }

    void everySection_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        // Two themes, two languages and two widths give 8 rows, named like "dark-ur-600".
        for (const char* theme : {"light", "dark"})
            for (const char* lang : {"en", "ur"})
                for (int width : {1280, 600})
                    QTest::addRow("%s-%s-%d", theme, lang, width)
                        << QString::fromLatin1(theme) << QString::fromLatin1(lang) << width;
    }

    void everySection()
    {
        QFETCH(QString, theme);
        QFETCH(QString, lang);
        QFETCH(int, width);
        Till till({}, {{QStringLiteral("theme"), theme}, {QStringLiteral("lang"), lang}});
        seed(till);
        // Gives windows of 1280 x 720 and 600 x 900.
        till.show(width, width > 900 ? 720 : 900);
        HomeScreen* home = till.home();
        const QString tag = theme + u'-' + lang + u'-' + QString::number(width);
        const Qt::LayoutDirection want = lang == QLatin1String("ur") ? Qt::RightToLeft : Qt::LeftToRight;
        const QList<NavItem> items = home->visible();
        for (int i = 0; i < items.size(); ++i) {
            // On a narrow screen only the first kBarEntries entries are chosen by index; the later
            // ones are opened by their label.
            if (!home->isWide() && i >= HomeScreen::kBarEntries) {
                navTo(items[i].label); // opens as a page over the home screen
                Till::settle(400);
                QVERIFY2(!listFailed(till), qPrintable(items[i].screen));
                test::saveShot(till.root.get(), QStringLiteral("section-%1-%2").arg(items[i].screen, tag));
                // Back to the home screen before the next entry, or the pages would pile up on
                // each other.
                till.root->navigator()->pop();
                Till::settle(50);
                continue;
            }
            home->select(i);
            Till::settle(400);
            QWidget* shown = home->currentContent();
            // QVERIFY leaves the function on failure, which keeps a null pointer from reaching the
            // next line.
            QVERIFY(shown);
            // The direction is read from the section's own widget, so a section that fails to
            // follow the language shows up even if the window is right.
            QCOMPARE(shown->layoutDirection(), want);
            QVERIFY2(!listFailed(till), qPrintable(items[i].screen));
            test::saveShot(till.root.get(), QStringLiteral("section-%1-%2").arg(items[i].screen, tag));
        }
        // Theme and direction belong to the whole application and outlive this Till, so they are
        // put back for the next row.
        applyTheme(false);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }
};

// The Q_OBJECT class is defined in a .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestSectionShots)
#include "tst_section_shots.moc"
