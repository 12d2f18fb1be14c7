/*
 * Checks which sections the home screen offers and how it moves between them, for different
 * permissions, window widths and people at the till. Wide windows list the sections in a side bar;
 * narrow ones keep the first four in a bottom bar and leave the rest to a "More" page. Navigation
 * requests are made by label through shared state and end either as a new selection or as a page
 * pushed on the navigator, which is why the tests check both the index and the depth. Selling in
 * full screen, locking and the sync status are driven through the same running till.
 */
#include "screens/home_screen/bottom_bar.h"
#include "screens/home_screen/more_page.h"
#include "screens/home_screen/nav_tile.h"
#include "screens/home_screen/nav_to.h"
#include "screens/home_screen/quick_actions.h"
#include "screens/home_screen/section_page.h"
#include "screens/home_screen/side_bar.h"
#include "screens/home_screen/sync_status_block.h"
#include "screens/home_screen/top_row.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/staff_screen/staff_screen.h"
#include "screens/till_fixture.h"

#include <QLineEdit>
#include <QPushButton>

using namespace tovik;
using tovik::test::Till;

namespace {

QStringList labels(const QList<NavItem>& items)
{
    QStringList out;
    for (const NavItem& i : items)
        out << i.label;
    return out;
}

// Needs the wide layout: the bar is dereferenced without a check, and the narrow layout and
// full-screen selling have no side bar.
QStringList tileLabels(SideBar* bar)
{
    QStringList out;
    for (NavTile* t : bar->tiles())
        out << t->item().label;
    return out;
}

// The order matters as much as the names. Expected indexes and the split between bottom bar and
// "More" page are counted from it.
const QStringList kAll{QStringLiteral("Dashboard"), QStringLiteral("Sell"),     QStringLiteral("Products"),
                       QStringLiteral("Cash"),      QStringLiteral("Stock in"), QStringLiteral("Suppliers"),
                       QStringLiteral("Customers"), QStringLiteral("Sales"),    QStringLiteral("Reports"),
                       QStringLiteral("Staff"),     QStringLiteral("Settings")};

// Sell, Products, Cash, Stock in, Customers, Sales.
const QString kSixEntries = QStringLiteral("sell,cash,stock,customers");

} // namespace

class TestHomeScreen : public QObject {
    Q_OBJECT

private slots:
    void sectionsFollowThePermissions_data()
    {
        QTest::addColumn<QStringList>("staff");
        QTest::addColumn<QStringList>("expected");
        // An empty list means a shop without staff, where the owner sees everything. A list
        // holding one empty string, as in the last row, is a shop with one person who may do
        // nothing.
        QTest::newRow("owner") << QStringList{} << kAll;
        QTest::newRow("sell only") << QStringList{QStringLiteral("sell")}
                                   << QStringList{QStringLiteral("Sell"), QStringLiteral("Products"),
                                                  QStringLiteral("Sales")};
        QTest::newRow("stock only") << QStringList{QStringLiteral("stock")}
                                    << QStringList{QStringLiteral("Products"), QStringLiteral("Stock in")};
        QTest::newRow("no permission") << QStringList{QString()} << QStringList{};
    }

    void sectionsFollowThePermissions()
    {
        QFETCH(QStringList, staff);
        QFETCH(QStringList, expected);
        Till till(staff);
        // The filter is checked on the session alone first, then again through the tiles, so a
        // failure shows whether the rule or the side bar is wrong.
        QCOMPARE(labels(HomeScreen::_visible(*till.session)), expected);
        till.show(1280, 800);
        HomeScreen* home = till.home();
        QVERIFY(home);
        QVERIFY(home->isWide());
        QCOMPARE(tileLabels(home->sideBar()), expected);
        // Shops with staff show who is at work and can lock.
        QCOMPARE(home->sideBar()->findChild<QPushButton*>(QStringLiteral("lockButton")) != nullptr, !staff.isEmpty());
    }

    void narrowLayoutPutsTheRestOnTheMorePage_data()
    {
        QTest::addColumn<QStringList>("staff");
        QTest::addColumn<int>("destinations");
        QTest::addColumn<QStringList>("more");
        QTest::newRow("six entries") << QStringList{kSixEntries} << 5
                                     << QStringList{QStringLiteral("Customers"), QStringLiteral("Sales"),
                                                    QStringLiteral("Lock")};
        // The bar has five places, four sections and "More", so the owner's page starts at the
        // fifth entry, "Stock in". "Lock" is missing because this shop has no staff.
        QTest::newRow("owner") << QStringList{} << 5 << kAll.mid(4);
        QTest::newRow("no permission") << QStringList{QString()} << 1 << QStringList{QStringLiteral("Lock")};
    }

    void narrowLayoutPutsTheRestOnTheMorePage()
    {
        QFETCH(QStringList, staff);
        QFETCH(int, destinations);
        QFETCH(QStringList, more);
        Till till(staff);
        till.show(600, 900);
        HomeScreen* home = till.home();
        QVERIFY(!home->isWide());
        QVERIFY(!home->sideBar());
        QCOMPARE(home->bottomBar()->count(), destinations);
        QCOMPARE(home->morePage()->labels(), more);
        // "More" is reachable even when it holds nothing but "Lock".
        home->select(destinations - 1);
        QCOMPARE(home->currentContent(), home->morePage());
    }

    void lockOnTheMorePageLocksTheTill()
    {
        Till till({kSixEntries, QStringLiteral("sell")});
        till.show(600, 900);
        auto* lock = till.home()->morePage()->findChild<QAbstractButton*>(QStringLiteral("moreTile_Lock"));
        QVERIFY(lock);
        lock->click();
        Till::settle();
        // The lock page must replace the home screen at the root, so the check is on the app's
        // page and not on anything inside the home screen.
        QCOMPARE(till.root->page(), KelvoraApp::Page::Lock);
    }

    void staffEntryOpensTheStaffScreen_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("sidebar") << 1280;
        QTest::newRow("More page") << 600;
    }

    void staffEntryOpensTheStaffScreen()
    {
        QFETCH(int, width);
        Till till;
        till.show(width, 900);
        HomeScreen* home = till.home();
        navTo(QStringLiteral("Staff"));
        Till::settle();
        // The same request ends in different places: in the content area beside the side bar, or
        // as a page on top of the navigator when the section is not on the bottom bar.
        QWidget* shown = home->isWide() ? home->currentContent() : till.root->navigator()->currentWidget();
        QVERIFY(shown);
        // On a narrow window the staff screen may sit inside a section page, so it is accepted
        // either as the widget itself or as a descendant.
        QVERIFY(qobject_cast<StaffScreen*>(shown) || shown->findChild<StaffScreen*>());
    }

    void navToOpensTheSection_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("selected"); // -1: nothing selected anew
        QTest::addColumn<int>("pages");    // navigator depth afterwards
        // With these permissions the entries are Sell 0, Products 1, Cash 2, Stock in 3, Customers
        // 4 and Sales 5. Wide windows select index 4 directly; narrow ones have "More" at that
        // index, so Customers is pushed as a second page instead.
        QTest::newRow("wide, fifth entry") << 1280 << QStringLiteral("Customers") << 4 << 1;
        QTest::newRow("narrow, bar entry") << 600 << QStringLiteral("Cash") << 2 << 1;
        QTest::newRow("narrow, More entry") << 600 << QStringLiteral("Customers") << -1 << 2;
        // Settings exists but is not permitted to this person. Such a request is dropped just like
        // an unknown label, leaving the selection and the navigator as they were.
        QTest::newRow("hidden section") << 1280 << QStringLiteral("Settings") << -1 << 1;
        QTest::newRow("unknown label") << 600 << QStringLiteral("Nowhere") << -1 << 1;
    }

    void navToOpensTheSection()
    {
        QFETCH(int, width);
        QFETCH(QString, label);
        QFETCH(int, selected);
        QFETCH(int, pages);
        Till till({kSixEntries});
        till.show(width, 900);
        navTo(label);
        Till::settle();
        QVERIFY(!NavTo::instance().value()); // read and reset
        // A fresh home screen starts at index 0, so -1 in the data means that this first entry is
        // still selected.
        QCOMPARE(till.home()->selectedIndex(), selected < 0 ? 0 : selected);
        QCOMPARE(till.root->navigator()->depth(), pages);
        if (pages == 2) {
            auto* page = qobject_cast<SectionPage*>(till.root->navigator()->currentWidget());
            QVERIFY(page);
            QCOMPARE(page->screen()->objectName(), QStringLiteral("CustomersScreen"));
            // Going back must remove the pushed page, returning the depth from 2 to 1.
            page->findChild<QAbstractButton*>(QStringLiteral("backButton"))->click();
            Till::settle();
            QCOMPARE(till.root->navigator()->depth(), 1);
        }
    }

    void quickActionOpensStockIn_data()
    {
        QTest::addColumn<QString>("perms");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("pages");
        // Dashboard, Sell, Products, Cash, Stock in, Sales, Reports: Stock in is fifth.
        const QString perms = QStringLiteral("reports,sell,cash,stock");
        QTest::newRow("narrow, fifth entry") << perms << 600 << 0 << 2;
        QTest::newRow("wide") << perms << 1280 << 4 << 1;
        QTest::newRow("no stock permission") << QStringLiteral("sell,cash") << 600 << 0 << 1;
    }

    void quickActionOpensStockIn()
    {
        QFETCH(QString, perms);
        QFETCH(int, width);
        QFETCH(int, selected);
        QFETCH(int, pages);
        Till till({perms});
        till.show(width, 900);
        // Built on its own, with no link to the till or its home screen. The click can therefore
        // reach the home screen only through shared navigation state.
        QuickActions actions;
        actions.findChild<QPushButton*>(QStringLiteral("quick_Stock in"))->click();
        Till::settle();
        QCOMPARE(till.home()->selectedIndex(), selected);
        QCOMPARE(till.root->navigator()->depth(), pages);
        if (pages == 2)
            QCOMPARE(qobject_cast<SectionPage*>(till.root->navigator()->currentWidget())->screen()->objectName(),
                     QStringLiteral("PurchaseScreen"));
    }

    void topRowFillsToItsShare_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("largest");
        QTest::addColumn<double>("fraction");
        QTest::newRow("half") << 50.0 << 100.0 << 0.5;
        QTest::newRow("the largest") << 80.0 << 80.0 << 1.0;
        // A largest value of zero must give an empty bar rather than a division by zero. In the
        // other rows the share is value / largest, as in 50 / 100 = 0.5.
        QTest::newRow("no largest") << 10.0 << 0.0 << 0.0;
    }

    void topRowFillsToItsShare()
    {
        QFETCH(double, value);
        QFETCH(double, largest);
        QFETCH(double, fraction);
        TopRow row(7, QStringLiteral("Tea"), value, largest, QStringLiteral("PKR 1.00"));
        QCOMPARE(row.color(), QColor(0xFF22C55E)); // position 7 wraps to the second colour
        row.show();
        QCOMPARE(row.shownFraction(), 0.0); // grows from nothing
        // The bar grows over time, so the final share is polled for instead of being read once.
        QTRY_COMPARE(row.shownFraction(), fraction);
    }

    void f11AndEscapeSwitchFullScreenSelling()
    {
        Till till({kSixEntries, QStringLiteral("sell")});
        till.show(1280, 800);
        HomeScreen* home = till.home();
        // Picks an entry other than the first, so that finding index 3 after leaving full screen
        // proves the selection was kept and not reset to 0.
        home->select(3);
        // The window must be active before focus and key presses can be relied on.
        QVERIFY(till.activate());
        home->setFocus();
        QTest::keyClick(home, Qt::Key_F11);
        QVERIFY(sellFullscreen());
        QVERIFY(home->isSellOnly());
        QVERIFY(!home->sideBar());
        QVERIFY(qobject_cast<PosScreen*>(home->currentContent()));
        // Keys act from anywhere inside the home screen, the search field included.
        Till::settle();
        QWidget* inside = home->currentContent()->findChild<QLineEdit*>(QStringLiteral("searchField"));
        inside->setFocus();
        QTest::keyClick(inside, Qt::Key_Escape);
        QVERIFY(!sellFullscreen());
        QVERIFY(home->sideBar());
        QCOMPARE(home->selectedIndex(), 3); // the selection survives
        QTest::keyClick(home, Qt::Key_F11);
        QVERIFY(sellFullscreen());
        // F11 works as a switch in both directions, while Escape was used above to leave.
        QTest::keyClick(home, Qt::Key_F11);
        QVERIFY(!sellFullscreen());

        // Locking takes the home screen down, and full screen with it.
        QTest::keyClick(home, Qt::Key_F11);
        QVERIFY(sellFullscreen());
        // Full screen is held outside the home screen and would outlive it. If it were not cleared
        // here, the next person to unlock could land in full-screen selling.
        till.session->lock();
        Till::settle();
        QVERIFY(!sellFullscreen());
    }

    void f11DoesNothingWithoutSell()
    {
        // Without the sell permission there is no selling screen to fill the window, so the key
        // must leave the state untouched.
        Till till({QStringLiteral("stock")});
        till.show(1280, 800);
        QVERIFY(till.activate());
        QTest::keyClick(till.home(), Qt::Key_F11);
        QVERIFY(!sellFullscreen());
    }

    void selectionFollowsResizeAndOperator()
    {
        Till till({kSixEntries, QStringLiteral("sell")});
        till.show(600, 900);
        HomeScreen* home = till.home();
        home->select(4); // "More"
        QCOMPARE(home->currentContent(), home->morePage());
        till.root->resize(1280, 900);
        Till::settle();
        QVERIFY(home->isWide());
        // The index is kept across the change of layout, not its meaning: 4 was "More" in the
        // bottom bar and is Customers in the side bar.
        QCOMPARE(home->selectedIndex(), 4);
        QVERIFY(home->sideBar()->tiles()[4]->selected());
        QCOMPARE(home->sideBar()->tiles()[4]->item().label, QStringLiteral("Customers"));

        // Another person at the till starts on the first entry.
        till.session->lock();
        Till::settle();
        // Unlocks as the second person, who has only the sell permission. Index 4 would not exist
        // among that person's three entries.
        till.session->unlock(till.staffIds[1]);
        Till::settle();
        // The home screen is fetched again because locking took down the one that the local
        // pointer refers to.
        QCOMPARE(till.home()->selectedIndex(), 0);
        QCOMPARE(tileLabels(till.home()->sideBar()),
                 (QStringList{QStringLiteral("Sell"), QStringLiteral("Products"), QStringLiteral("Sales")}));
    }

    void syncStatusReadsTheService()
    {
        Till till;
        till.show(1280, 800);
        SyncStatusBlock* status = till.home()->sideBar()->status();
        Till::settle(50);
        // The service was started after the first frame.
        QVERIFY(till.ctx->sync().started());
        till.db().saveProduct({{QStringLiteral("name"), QStringLiteral("Tea")}}, true, 0);
        till.ctx->sync().refreshPending();
        // The count comes back from the store's worker.
        QTRY_VERIFY(till.ctx->sync().pending() > 0 || till.ctx->sync().busy() || till.ctx->sync().lastError());
        // The waiting text is checked only when the service is idle and without an error, since
        // the other two states are not expected to show it.
        if (!till.ctx->sync().busy() && !till.ctx->sync().lastError()) {
            QVERIFY(status->headline().endsWith(QStringLiteral(" waiting to sync")));
            QCOMPARE(status->iconName(), QStringLiteral("cloud_off"));
        }
        // Compared as an equivalence, so it holds in each outcome: this colour must appear when
        // nothing is pending and no error is set, and must not appear otherwise.
        QCOMPARE(status->iconColor() == QColor(0xFF4ADE80),
                 till.ctx->sync().pending() < 1 && !till.ctx->sync().lastError());
    }
};

QTEST_MAIN(TestHomeScreen)
#include "tst_home_screen.moc"
