// The sell screen's grid and search are read beside the screen: what the cashier sees and
// what goes on the bill must not depend on when those answers come back.
#include "core/cart/cart_state.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/product_list_model.h"
#include "screens/shots.h"
#include "screens/till_fixture.h"
#include "screens/ui/db_view.h"
#include "screens/ui/toast_bar.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QThreadPool>

using namespace tovik;
using namespace Qt::Literals::StringLiterals;
using tovik::test::Till;

namespace {

PosScreen* sellScreen(Till& till) { return till.openSection<PosScreen>(QStringLiteral("Sell")); }

// Every read started so far has finished; its answer waits on the event loop, behind
// whatever the test does next.
void readsDone() { QThreadPool::globalInstance()->waitForDone(); }

// The grid's rerun starts on the next turn of the event loop.
void startRerun() { QCoreApplication::processEvents(); }

void type(PosScreen* pos, const QString& text) { QTest::keyClicks(pos->searchField(), text); }

void enter(PosScreen* pos) { QTest::keyClick(pos->searchField(), Qt::Key_Return); }

QStringList names(PosScreen* pos)
{
    QStringList out;
    for (const Row& r : pos->productModel()->rows())
        out << r.value(u"name"_s).toString();
    return out;
}

double qtyOf(Till& till, const QString& name)
{
    for (const auto& line : till.ctx->cart().lines())
        if (line->product.value(u"name"_s).toString() == name)
            return line->qty;
    return 0;
}

// What the grid showed, each time it changed, beside the text in the field at that moment.
struct GridLog {
    QList<QPair<QString, Rows>> shown;
    explicit GridLog(PosScreen* pos)
    {
        auto note = [this, pos] { shown.append({pos->searchField()->text(), pos->productModel()->rows()}); };
        QObject::connect(pos->productModel(), &QAbstractItemModel::modelReset, pos, note);
        QObject::connect(pos->productModel(), &QAbstractItemModel::dataChanged, pos, note);
    }
    // Every grid shown held only products that match the text in the field then, and all
    // `all` products under an empty field.
    QString mismatch(int all) const
    {
        for (const auto& [text, rows] : shown) {
            if (text.trimmed().isEmpty() && rows.size() != all)
                return u"an empty field showed %1 products"_s.arg(rows.size());
            for (const Row& r : rows) {
                const QString t = text.trimmed();
                bool hit = false;
                for (const char* key : {"name", "barcode", "category"})
                    hit = hit || r.value(QString::fromLatin1(key)).toString().contains(t, Qt::CaseInsensitive);
                if (!hit)
                    return u"\""_s + text + u"\" showed "_s + r.value(u"name"_s).toString();
            }
        }
        return {};
    }
};

void stock(Till& till)
{
    till.addProduct(u"Green tea"_s, 120, u"0008964001"_s);
    till.addProduct(u"Black tea"_s, 110, u"8964002"_s);
    till.addProduct(u"Rice"_s, 200, u"8964003"_s);
    till.addProduct(u"Sugar"_s, 90, u"999"_s);
    till.addProduct(u"Salt"_s, 40, u"8964005"_s);
}

ToastBar* message(Till& till)
{
    for (ToastBar* m : till.root->findChildren<ToastBar*>())
        if (m->isVisible())
            return m;
    return nullptr;
}

} // namespace

class TestSellSearch : public QObject {
    Q_OBJECT

private slots:
    // A scanner types a code in one burst and presses Enter while the grid's answers for the
    // first digits are still to come: exactly that product goes on the bill, once, and the
    // late answers never put a filtered grid back under the emptied field.
    void scanWhileAnswersAreOnTheirWay_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("rest");
        QTest::addColumn<QString>("product");
        QTest::newRow("stored with leading zeros") << u"89"_s << u"64001"_s << u"Green tea"_s;
        QTest::newRow("code inside other codes") << u"8964"_s << u"003"_s << u"Rice"_s;
        QTest::newRow("short code") << u"9"_s << u"99"_s << u"Sugar"_s;
    }
    void scanWhileAnswersAreOnTheirWay()
    {
        QFETCH(QString, first);
        QFETCH(QString, rest);
        QFETCH(QString, product);
        Till till;
        stock(till);
        till.show(1280, 800);
        PosScreen* pos = sellScreen(till);
        QTRY_COMPARE(pos->productModel()->rowCount(), 5);
        QAbstractItemModelTester tester(pos->productModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        GridLog log(pos);
        type(pos, first);
        startRerun(); // the grid's read for the first digits is under way
        readsDone();  // and answered, behind the rest of the scan
        type(pos, rest);
        enter(pos);
        QCOMPARE(till.ctx->cart().lines().size(), 1);
        QCOMPARE(qtyOf(till, product), 1.0);
        QVERIFY(pos->searchField()->text().isEmpty());
        // Every answer has come in (on a busy machine the last one may still be on its way when
        // the list already shows five): the whole list again, nothing added twice.
        Till::settle();
        readsDone();
        QTRY_VERIFY(!pos->productQuery()->isLoading());
        QCOMPARE(pos->productModel()->rowCount(), 5);
        QCOMPARE(till.ctx->cart().lines().size(), 1);
        QCOMPARE(qtyOf(till, product), 1.0);
        QVERIFY2(log.mismatch(5).isEmpty(), qPrintable(log.mismatch(5)));
        QVERIFY(!message(till));
    }

    // Scans back to back, each Enter handled before any answer arrives.
    void scansBackToBack()
    {
        Till till;
        stock(till);
        till.show(1280, 800);
        PosScreen* pos = sellScreen(till);
        QTRY_COMPARE(pos->productModel()->rowCount(), 5);
        for (const QString& code : {u"999"_s, u"8964003"_s, u"999"_s, u"8964001"_s}) {
            type(pos, code);
            enter(pos);
        }
        QCOMPARE(qtyOf(till, u"Sugar"_s), 2.0);
        QCOMPARE(qtyOf(till, u"Rice"_s), 1.0);
        QCOMPARE(qtyOf(till, u"Green tea"_s), 1.0);
        QCOMPARE(till.ctx->cart().lines().size(), 3);
        Till::settle();
        readsDone();
        QTRY_COMPARE(pos->productModel()->rowCount(), 5);
        QCOMPARE(till.ctx->cart().lines().size(), 3);
    }

    // An answer for letters the field no longer holds never shows, whichever comes first.
    void staleAnswerNeverShows()
    {
        Till till;
        stock(till);
        till.show(1280, 800);
        PosScreen* pos = sellScreen(till);
        QTRY_COMPARE(pos->productModel()->rowCount(), 5);
        QAbstractItemModelTester tester(pos->productModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        GridLog log(pos);
        type(pos, u"tea"_s);
        startRerun();
        readsDone(); // the answer for "tea" waits on the event loop
        pos->searchField()->setText(u"ri"_s);
        Till::settle();
        readsDone();
        QTRY_COMPARE(names(pos), QStringList{u"Rice"_s});
        QVERIFY(!log.shown.isEmpty());
        QVERIFY2(log.mismatch(5).isEmpty(), qPrintable(log.mismatch(5)));
    }

    // Between answers the grid keeps the last one: it never flashes empty or shows the
    // "nothing found" page while every text typed has matches.
    void gridNeverFlashesEmpty()
    {
        Till till;
        stock(till);
        till.show(1280, 800);
        PosScreen* pos = sellScreen(till);
        QTRY_COMPARE(pos->productModel()->rowCount(), 5);
        auto* empty = pos->findChild<QWidget*>(u"noProducts"_s);
        QVERIFY(empty);
        QList<int> counts;
        bool emptyShown = false;
        auto note = [&] {
            counts << pos->productModel()->rowCount();
            emptyShown = emptyShown || empty->isVisible();
        };
        connect(pos->productModel(), &QAbstractItemModel::modelReset, pos, note);
        connect(pos->productModel(), &QAbstractItemModel::dataChanged, pos, note);
        for (const QString& letter : {u"t"_s, u"e"_s, u"a"_s})
            for (int step = 0; step < 2; ++step) {
                if (step == 0)
                    type(pos, letter);
                else
                    QTest::keyClick(pos->searchField(), Qt::Key_Backspace);
                note();
                startRerun();
                note();
                Till::settle(5);
                note();
                if (step == 1)
                    type(pos, letter);
            }
        Till::settle();
        readsDone();
        QTRY_COMPARE(names(pos), (QStringList{u"Black tea"_s, u"Green tea"_s}));
        note();
        QVERIFY(!counts.contains(0));
        QVERIFY(!emptyShown);
        QVERIFY(pos->productView()->isVisible());
    }

    // Enter on a text that is no barcode is looked up beside the screen; a scan that comes
    // before that answer is neither lost nor glued to the text, and the product of the
    // earlier Enter still goes on the bill.
    void nameEnterThenAScanAtOnce_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("added"); // by the typed text, empty for none
        QTest::addColumn<bool>("notFound");
        QTest::newRow("one name match") << u"Green tea"_s << u"Green tea"_s << false;
        QTest::newRow("two matches") << u"tea"_s << QString() << false;
        QTest::newRow("unknown code") << u"4006381333931"_s << QString() << true;
    }
    void nameEnterThenAScanAtOnce()
    {
        QFETCH(QString, typed);
        QFETCH(QString, added);
        QFETCH(bool, notFound);
        Till till;
        stock(till);
        till.show(1280, 800);
        PosScreen* pos = sellScreen(till);
        QTRY_COMPARE(pos->productModel()->rowCount(), 5);
        type(pos, typed);
        enter(pos);
        QCOMPARE(pos->searchField()->selectedText(), typed); // the next scan replaces it
        type(pos, u"999"_s);
        enter(pos);
        QCOMPARE(qtyOf(till, u"Sugar"_s), 1.0);
        QVERIFY(pos->searchField()->text().isEmpty());
        Till::settle();
        readsDone();
        QTRY_VERIFY(!pos->productQuery()->isLoading());
        Till::settle();
        QCOMPARE(qtyOf(till, u"Sugar"_s), 1.0);
        QCOMPARE(till.ctx->cart().lines().size(), added.isEmpty() ? 1 : 2);
        if (!added.isEmpty())
            QCOMPARE(qtyOf(till, added), 1.0);
        QVERIFY(pos->searchField()->text().isEmpty()); // the late answer leaves the field alone
        QCOMPARE(message(till) != nullptr, notFound);
        if (notFound)
            QVERIFY(message(till)->message().contains(typed));
    }

    // Enter pressed twice on a name before its answer: one Enter. Typed again, it counts again.
    void enterTwiceOnANameAddsOnce()
    {
        Till till;
        stock(till);
        till.show(1280, 800);
        PosScreen* pos = sellScreen(till);
        QTRY_COMPARE(pos->productModel()->rowCount(), 5);
        type(pos, u"Green tea"_s);
        enter(pos);
        enter(pos);
        QTRY_COMPARE(qtyOf(till, u"Green tea"_s), 1.0);
        Till::settle();
        readsDone();
        Till::settle();
        QCOMPARE(qtyOf(till, u"Green tea"_s), 1.0);
        type(pos, u"Green tea"_s);
        enter(pos);
        type(pos, u"Green tea"_s); // typed over the selected text: a second, separate Enter
        enter(pos);
        QTRY_COMPARE(qtyOf(till, u"Green tea"_s), 3.0);
        Till::settle();
        readsDone();
        Till::settle();
        QCOMPARE(qtyOf(till, u"Green tea"_s), 3.0);
    }

    // The sell screen once its answers are in: the whole grid, a search, a bill; wide and
    // narrow, both languages and themes.
    void pictures_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("lang");
        for (const char* theme : {"light", "dark"})
            for (const char* lang : {"en", "ur"})
                QTest::addRow("%s-%s", theme, lang) << QString::fromLatin1(theme) << QString::fromLatin1(lang);
    }
    void pictures()
    {
        QFETCH(QString, theme);
        QFETCH(QString, lang);
        const QString tag = theme + u'-' + lang;
        Till till({}, QJsonObject{{u"theme"_s, theme}, {u"lang"_s, lang}});
        stock(till);
        till.addProduct(u"چینی 1 کلو"_s, 160, u"8964000555559"_s, u"Grocery"_s);
        till.addProduct(u"Basmati Rice 5kg"_s, 1850, u"8964000123451"_s, u"Grocery"_s);
        till.show(1280, 720);
        PosScreen* pos = sellScreen(till);
        QTRY_COMPARE(pos->productModel()->rowCount(), 7);
        type(pos, u"999"_s);
        enter(pos);
        type(pos, u"8964003"_s);
        enter(pos);
        Till::settle(100);
        readsDone();
        QTRY_VERIFY(!pos->productQuery()->isLoading());
        Till::settle(100);
        test::saveShot(till.root.get(), u"sell-grid-"_s + tag);
        type(pos, u"tea"_s);
        Till::settle(50);
        readsDone();
        QTRY_COMPARE(pos->productModel()->rowCount(), 2);
        Till::settle(100);
        test::saveShot(till.root.get(), u"sell-search-"_s + tag);
        pos->searchField()->clear();
        till.root->resize(720, 1000);
        Till::settle(100);
        readsDone();
        QTRY_COMPARE(pos->productModel()->rowCount(), 7);
        Till::settle(200);
        test::saveShot(till.root.get(), u"sell-narrow-"_s + tag);
    }
};

QTEST_MAIN(TestSellSearch)
#include "tst_sell_search.moc"
