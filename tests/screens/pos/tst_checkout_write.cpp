// The sale is written beside the screen: the till reports what the store answered, keeps
// the bill when the store refused it, and clears it only once the sale is stored.
#include "core/cart/cart_state.h"
#include "core/i18n/translate.h"
#include "screens/payment_flow/payment_dialog.h"
#include "screens/pos_screen/cart_panel.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/till_fixture.h"
#include "screens/ui/toast_bar.h"

#include <QPushButton>

using namespace tovik;
using namespace Qt::Literals::StringLiterals;
using tovik::test::Till;

namespace {

PosScreen* sellScreen(Till& till) { return till.openSection<PosScreen>(QStringLiteral("Sell")); }

// Answers the text of the first visible toast with its isolate marks removed, so it can be matched
// against plain English; empty when no toast is showing.
QString shownMessage(Till& till)
{
    for (ToastBar* m : till.root->findChildren<ToastBar*>())
        if (m->isVisible())
            return withoutIsolates(m->message());
    return {};
}

} // namespace

class TestCheckoutWrite : public QObject {
    Q_OBJECT

private slots:
    void storeAnswerDecides_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("stored") << false;
        QTest::newRow("refused by the store") << true;
    }
    void storeAnswerDecides()
    {
        QFETCH(bool, refused);
        Till till;
        till.fillWorkedBill();
        // The trigger makes SQLite abort an insert into sales with the text 'disk is full', so the
        // write itself fails and that cause can be looked for in the toast.
        if (refused)
            till.db().exec(
                u"CREATE TRIGGER no_sales BEFORE INSERT ON sales BEGIN SELECT RAISE(ABORT, 'disk is full'); END"_s);
        till.show(1280, 800);
        PosScreen* pos = sellScreen(till);
        // Counted before checkout, because a stored sale empties the bill and a refused one must
        // leave this same number.
        const int lines = int(till.ctx->cart().lines().size());
        // Set up before _checkout(), which opens the dialog and answers only with its outcome. The
        // amount stays as the dialog opened with it.
        test::onDialog<PaymentDialog>([](PaymentDialog* d) { d->complete(); });
        const bool stored = pos->cartPanel()->_checkout();
        QCOMPARE(stored, !refused);
        const qint64 sales = till.db().scalar(u"SELECT COUNT(*) FROM sales"_s).toLongLong();
        QCOMPARE(sales, refused ? 0 : 1);
        QCOMPARE(int(till.ctx->cart().lines().size()), refused ? lines : 0);
        const QString shown = shownMessage(till);
        if (refused) {
            QVERIFY2(shown.startsWith(u"The sale was not saved."_s), qPrintable(shown));
            QVERIFY2(shown.contains(u"disk is full"_s), qPrintable(shown));
        } else {
            // Read from the one stored row, so the toast has to name the sale that was really
            // written.
            const QString invoice = till.db().scalar(u"SELECT invoice_no FROM sales"_s).toString();
            QVERIFY2(shown.startsWith(u"Sale "_s + invoice + u" saved"_s), qPrintable(shown));
        }
    }
};

QTEST_MAIN(TestCheckoutWrite)
#include "tst_checkout_write.moc"
