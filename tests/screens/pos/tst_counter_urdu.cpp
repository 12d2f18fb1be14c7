// The counter as an Urdu reader meets it: the sale confirmation keeps the invoice number in
// one piece, amounts keep their minus in front, and the pictures of the sell screen (English
// and Urdu product names), the payment dialog, the confirmation and a receipt printed from the
// Urdu till are saved for a person to look at.

#include "core/cart/cart_state.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "core/receipt/receipt_builder.h"
#include "core/thermal/loaded_pdf.h"
#include "screens/payment_flow/payment_dialog.h"
#include "screens/pos_screen/cart_panel.h"
#include "screens/pos_screen/chip_flow.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/product_list_model.h"
#include "screens/shots.h"
#include "screens/till_fixture.h"
#include "screens/ui/toast_bar.h"

#include <QAbstractButton>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPdfDocument>
#include <QTextLayout>
#include <QToolButton>

using namespace tovik;
using tovik::test::Till;

namespace {

PosScreen* sellScreen(Till& till)
{
    const auto visible = till.home()->visible();
    for (int i = 0; i < visible.size(); ++i)
        if (visible[i].label == QLatin1String("Sell"))
            till.home()->select(i);
    Till::settle(300);
    return qobject_cast<PosScreen*>(till.home()->currentContent());
}

ToastBar* message(Till& till)
{
    for (ToastBar* m : till.root->findChildren<ToastBar*>())
        if (m->isVisible())
            return m;
    return nullptr;
}

// The characters of `text` as a screen shows them from left to right, laid out in the given
// paragraph direction (the isolate marks themselves take no room).
QString visualOrder(const QString& text, Qt::LayoutDirection dir)
{
    QTextLayout layout(text);
    QTextOption opt;
    opt.setTextDirection(dir);
    layout.setTextOption(opt);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    QList<QPair<qreal, QChar>> placed;
    for (int i = 0; i < text.size(); ++i)
        if (text.at(i).unicode() < 0x2066 || text.at(i).unicode() > 0x2069) {
            // Where the glyph of this one character is drawn.
            const auto runs = layout.glyphRuns(i, 1);
            if (!runs.isEmpty() && !runs.first().positions().isEmpty())
                placed.append({runs.first().positions().first().x(), text.at(i)});
        }
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QString out;
    for (const auto& p : placed)
        out += p.second;
    return out;
}

} // namespace

class TestCounterUrdu : public QObject {
    Q_OBJECT

private slots:
    void counterInUrdu_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << QStringLiteral("light");
        QTest::newRow("dark") << QStringLiteral("dark");
    }

    void counterInUrdu()
    {
        QFETCH(QString, theme);
        Till till({}, QJsonObject{{QStringLiteral("theme"), theme},
                                  {QStringLiteral("lang"), QStringLiteral("ur")},
                                  {QStringLiteral("shop_name"), QStringLiteral("مدینہ جنرل سٹور")}});
        till.session->setPref(QStringLiteral("tax_rate"), QStringLiteral("17"));
        const Row atta =
            till.addProduct(QStringLiteral("Atta Flour 10kg"), 1250, QStringLiteral("111"), QStringLiteral("Grocery"));
        const Row chini =
            till.addProduct(QStringLiteral("چینی ایک کلو"), 150, QStringLiteral("222"), QStringLiteral("کریانہ"));
        till.addProduct(QStringLiteral("Tapal Danedar 950g"), 1290, QString(), QStringLiteral("Tea"));
        till.addProduct(QStringLiteral("دودھ پیک"), 290, QString(), QStringLiteral("ڈیری"));
        CartState& cart = till.ctx->cart();
        cart.add(atta);
        cart.add(chini);
        cart.add(chini);
        cart.setLineDiscount(cart.lines().first(), false, 50);
        till.show(1280, 720);
        PosScreen* pos = sellScreen(till);
        QVERIFY(pos);
        QTRY_VERIFY(pos->productModel()->rowCount() == 4);
        test::saveShot(till.root.get(), QStringLiteral("counter-sell-ur-") + theme);

        // An English product name starts at the right of its line in Urdu, its amount at the left.
        for (QLabel* name : pos->cartPanel()->findChildren<QLabel*>(QStringLiteral("lineName"))) {
            QVERIFY(name->alignment() & Qt::AlignRight);
            auto* net = name->parentWidget()->findChild<QLabel*>(QStringLiteral("lineNet"));
            QVERIFY(net->mapTo(pos, QPoint(0, 0)).x() < name->mapTo(pos, QPoint(0, 0)).x());
        }
        // A discount reads with its minus in front of the digits.
        auto* discount = pos->cartPanel()->findChild<QAbstractButton*>(QStringLiteral("lineDiscount"));
        QVERIFY2(visualOrder(discount->text(), Qt::RightToLeft).contains(QStringLiteral("-50.00")),
                 qPrintable(visualOrder(discount->text(), Qt::RightToLeft)));

        bool shown = false;
        test::onDialog<PaymentDialog>([&](PaymentDialog* d) {
            shown = true;
            QTest::keyClicks(d->amountField(), QStringLiteral("5000"));
            Till::settle(50);
            test::saveShot(d, QStringLiteral("counter-payment-ur-") + theme);
            d->complete();
        });
        QVERIFY(pos->cartPanel()->_checkout());
        QVERIFY(shown);
        Till::settle(100);
        const Rows sales = till.db().select(QStringLiteral("SELECT * FROM sales"));
        QCOMPARE(sales.size(), 1);
        const QString invoice = sales[0].value(QStringLiteral("invoice_no")).toString();
        ToastBar* m = message(till);
        QVERIFY(m);
        const QString shownText = m->findChild<QLabel*>()->text();
        QVERIFY(shownText != withoutIsolates(shownText)); // Urdu, with its values isolated
        // The invoice number reads the same inside the Urdu sentence as on its own.
        QVERIFY2(visualOrder(shownText, Qt::RightToLeft).contains(invoice),
                 qPrintable(visualOrder(shownText, Qt::RightToLeft)));
        test::saveShot(till.root.get(), QStringLiteral("counter-confirmation-ur-") + theme);

        // The receipt from this Urdu till, as the printer gets it.
        const QByteArray pdf =
            buildReceipt(*till.session, sales[0], till.db().saleItems(sales[0].value(QStringLiteral("id")).toString()),
                         std::nullopt);
        LoadedPdf loaded(pdf);
        QVERIFY(loaded.ready());
        const QString dir = qEnvironmentVariable("TOVIK_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            loaded.doc()
                .render(0, (loaded.doc().pagePointSize(0) * 4).toSize())
                .save(dir + QStringLiteral("/counter-receipt-ur.png"));
    }

    // Many categories wrap onto two rows; the rest are one tap away, none is cut off.
    void categoryChipsFit()
    {
        Till till;
        for (int i = 0; i < 30; ++i)
            till.addProduct(QStringLiteral("Item %1").arg(i), 10, QString(), QStringLiteral("Category %1").arg(i));
        till.show(1280, 720);
        PosScreen* pos = sellScreen(till);
        auto* flow = pos->findChild<ChipFlow*>();
        QTRY_COMPARE(flow->chips().size(), 31);
        Till::settle(100);
        QVERIFY(flow->shownCount() < 31);
        QVERIFY(flow->moreButton()->isVisible());
        QCOMPARE(flow->moreButton()->menu()->actions().size(), 31 - flow->shownCount());
        for (QAbstractButton* chip : flow->chips()) {
            if (!chip->isVisible())
                continue;
            QVERIFY(flow->rect().contains(chip->geometry()));
            QVERIFY(chip->width() >= chip->sizeHint().width());
        }
        test::saveShot(till.root.get(), QStringLiteral("counter-many-categories"));
    }
};

QTEST_MAIN(TestCounterUrdu)
#include "tst_counter_urdu.moc"
