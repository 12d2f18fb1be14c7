// The till as the cashier sees it, in both layouts, themes and languages: the cart stands on
// the reading end of the products (right in English, left in Urdu) and the payment dialog
// opens over it. With TOVIK_SHOTS_DIR set, each case is also saved as a PNG.

#include "core/cart/cart_state.h"
#include "core/i18n/language.h"
#include "screens/payment_flow/payment_dialog.h"
#include "screens/pos_screen/cart_panel.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/product_list_model.h"
#include "screens/till_fixture.h"

#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>

using namespace tovik;
using tovik::test::Till;

namespace {

// An unset or empty variable means no pictures are wanted, so the test runs the same without them.
// QVERIFY needs a function that returns void. On failure it marks the test as failed and leaves
// this helper, while the calling test goes on.
void save(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("TOVIK_SHOTS_DIR");
    if (dir.isEmpty())
        return;
    // QImage::save() does not create folders, so the folder has to exist first. mkpath() also
    // makes missing parents and succeeds when the folder is already there.
    QDir().mkpath(dir);
    QVERIFY(image.save(QDir(dir).filePath(name + QStringLiteral(".png"))));
}

// The window with the dialog over it, as the screen shows them together.
QImage withDialog(QWidget* window, QWidget* dialog)
{
    QImage out = window->grab().toImage();
    QPainter p(&out);
    // Alpha 120 of 255 dims the window to a little over half its brightness. It must be painted
    // before the dialog, or the dialog would be dimmed too.
    p.fillRect(out.rect(), QColor(0, 0, 0, 120));
    const QPixmap d = dialog->grab();
    const QPoint at((out.width() / out.devicePixelRatio() - d.width()) / 2,
                    (out.height() / out.devicePixelRatio() - d.height()) / 2);
    p.drawPixmap(at, d);
    return out;
}

// Sets the tax rate first, then the products, then the bill. The bill is built from the rows
// addProduct() hands back, so the products have to be stored before the cart is touched.
void stockTheShop(Till& till)
{
    till.session->setPref(QStringLiteral("tax_rate"), QStringLiteral("17"));
    const struct {
        const char* name;
        double price;
        const char* category;
    } items[] = {{"Basmati Rice 5kg", 1850, "Grocery"},    {"Tapal Danedar 950g", 1290, "Tea"},
                 {"Dalda Cooking Oil 1L", 640, "Grocery"}, {"Shan Biryani Masala", 120, "Spices"},
                 {"Nestle Milkpak 1L", 290, "Dairy"},      {"Lipton Yellow Label", 550, "Tea"},
                 {"National Salt 800g", 65, "Spices"},     {"Olper's Cream", 210, "Dairy"},
                 {"Sooper Biscuits", 50, "Snacks"},        {"Lays Masala", 100, "Snacks"},
                 {"Surf Excel 1kg", 720, "Household"},     {"Lifebuoy Soap", 110, "Household"},
                 {"Colgate 150g", 330, "Household"},       {"Rafhan Custard", 180, "Grocery"},
                 {"Mitchell's Jam", 420, "Grocery"},       {"Peek Freans Rio", 40, "Snacks"}};
    QList<Row> rows;
    // rows keeps the order of the table, and the bill below picks from it by position: rows[4] is
    // the milk and rows[8] the biscuits. Inserting an entry higher up changes what is on the bill.
    for (const auto& it : items)
        rows << till.addProduct(QString::fromUtf8(it.name), it.price, QString(), QString::fromLatin1(it.category));
    CartState& cart = till.ctx->cart();
    cart.add(rows[0]);
    cart.add(rows[1]);
    cart.add(rows[1]);
    cart.add(rows[4]);
    cart.add(rows[8]);
    cart.setQty(cart.lines().last(), 6);
    cart.setLineDiscount(cart.lines()[1], true, 5);
}

} // namespace

class TestTillScreens : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        // Qt Test calls cleanup() after every data row. Language and layout direction belong to
        // the whole process, so without this an Urdu case would leave the next one starting from
        // right to left.
        setCurrentLanguage(QStringLiteral("en"));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    void tillInEveryLayout_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("lang");
        // Two widths, two themes and two languages give eight rows, named like "wide-light-en".
        // The same parts make up the picture names, so no case overwrites another's file.
        for (int w : {1366, 720})
            for (const char* theme : {"light", "dark"})
                for (const char* lang : {"en", "ur"})
                    QTest::addRow("%s-%s-%s", w > 900 ? "wide" : "narrow", theme, lang)
                        << w << QString::fromLatin1(theme) << QString::fromLatin1(lang);
    }

    void tillInEveryLayout()
    {
        QFETCH(int, width);
        QFETCH(QString, theme);
        QFETCH(QString, lang);
        Till till({}, QJsonObject{{QStringLiteral("theme"), theme},
                                  {QStringLiteral("lang"), lang},
                                  {QStringLiteral("shop_name"), QStringLiteral("Madina General Store")}});
        stockTheShop(till);
        // Must split at the same 900 as the row names above. The comparison with isWideLayout()
        // below then checks that the screen itself puts 1366 on the wide side and 720 on the
        // narrow one.
        const bool wide = width > 900;
        till.show(width, wide ? 820 : 1000);
        till.home()->select(1); // "Sell"
        Till::settle(400);      // tile animations done
        auto* pos = qobject_cast<PosScreen*>(till.home()->currentContent());
        QVERIFY(pos);
        QCOMPARE(pos->isWideLayout(), wide);
        QCOMPARE(till.root->layoutDirection(), lang == QLatin1String("ur") ? Qt::RightToLeft : Qt::LeftToRight);
        // The products may reach the model after the screen is up, so this keeps the event loop
        // running until there are rows. A picture taken earlier could show an empty grid.
        QTRY_VERIFY(pos->productModel()->rowCount() > 0);
        const QString name =
            QStringLiteral("%1-%2-%3").arg(wide ? QStringLiteral("wide") : QStringLiteral("narrow"), theme, lang);
        if (wide) {
            // The cart stands at the reading end of the products.
            const QPoint cart = pos->cartPanel()->mapTo(pos, QPoint(0, 0));
            // Both corners are mapped into the coordinates of pos, because positions relative to
            // different parents can't be compared.
            const QPoint grid = pos->productView()->mapTo(pos, QPoint(0, 0));
            QCOMPARE(cart.x() > grid.x(), lang != QLatin1String("ur"));
            save(till.root->grab().toImage(), name + QStringLiteral("-cart"));
        } else {
            // The narrow layout has a button in place of the cart beside the products. The grid is
            // saved before openSheet(), since the sheet changes what the window shows.
            QVERIFY(pos->viewCartButton()->isVisible());
            save(till.root->grab().toImage(), name + QStringLiteral("-grid"));
            pos->openSheet();
            Till::settle(80);
            save(till.root->grab().toImage(), name + QStringLiteral("-cart"));
        }

        CartPanel* panel = nullptr;
        // The window may hold a cart panel that is not showing, so visibility decides. If several
        // are visible, the last one found is used.
        for (CartPanel* p : till.root->findChildren<CartPanel*>())
            if (p->isVisible())
                panel = p;
        QVERIFY(panel);
        bool shown = false;
        // The handler has to be registered before _checkout() opens the dialog. It captures locals
        // by reference, which works because they outlive that call.
        test::onDialog<PaymentDialog>([&](PaymentDialog* d) {
            shown = true;
            // 10000 is well above the bill: 1850 + 2 x 1290 + 290 + 6 x 50 = 5020 before discount
            // and tax.
            QTest::keyClicks(d->amountField(), QStringLiteral("10000"));
            Till::settle(50);
            save(withDialog(till.root.get(), d), name + QStringLiteral("-payment"));
            d->reject();
        });
        QVERIFY(!panel->_checkout());
        // A checkout that never opened the dialog could also return false, so the result above
        // proves a cancelled payment only together with this flag.
        QVERIFY(shown);
        QVERIFY(!till.ctx->cart().isEmpty()); // cancelled: the bill stays
    }
};

QTEST_MAIN(TestTillScreens)
#include "tst_till_screens.moc"
