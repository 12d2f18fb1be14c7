// The lock screen with its PIN dialog and the staff screen with its dialogs, under the real
// root, driven with keys and clicks.
#include "core/db/app_db.h"
#include "core/session/app_paths.h"
#include "core/session/permissions.h"
#include "core/session/secret_store.h"
#include "core/session/session.h"
#include "root/app_context.h"
#include "root/kelvora_app.h"
#include "root/navigator.h"
#include "screens/lock_screen/lock_screen.h"
#include "screens/lock_screen/pin_dialog.h"
#include "screens/staff_screen/owner_pin_dialog.h"
#include "screens/staff_screen/staff_dialog.h"
#include "screens/staff_screen/staff_screen.h"
#include "screens/ui/confirm_dialog.h"
#include "screens/ui/text.h"
#include "screens/ui/toast_bar.h"
#include "support/test_env.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace tovik;

namespace {

// Builds a signed-in installation for each test and compares what the screens show with what the
// session and the store then hold. LockFixture turns Member rows into a staff table and a prefs
// file, loads a Session from them and shows the root over it, so the seed data has to be complete
// before the session is loaded. Tests reach widgets by object name through liveChild and click,
// and wait for dialogs with openDialog. The session is the state the screens share: unlocking,
// locking or signing out there decides which page the root shows. Answers to confirmations are set
// before the click that asks.
struct Member {
    QString id;
    QString name;
    QString pin;
    // Comma-separated, the way the perms column stores it. The default holds two permissions,
    // which the staff card counts as "2 permissions".
    QString perms = QStringLiteral("sell,customers");
    // An int because it is bound to the active column as it is; 0 means switched off.
    int active = 1;
    QString role = QStringLiteral("Cashier");
};

// Two active members and one switched off, so the lock screen has two staff tiles while the staff
// screen has three cards. The first entry keeps the defaults of Member, the second may only sell.
const QList<Member> kTeam = {
    {QStringLiteral("id-ali"), QStringLiteral("Ali"), QStringLiteral("1234")},
    {QStringLiteral("id-sara"), QStringLiteral("Sara"), QStringLiteral("5678"), QStringLiteral("sell")},
    {QStringLiteral("id-old"), QStringLiteral("Old hand"), QStringLiteral("9999"), QStringLiteral("sell"), 0},
};

// A signed-in installation of account 21 whose store holds `members`, under the real root.
struct LockFixture {
    // Members are destroyed in reverse order: the root goes first, then the context it was built
    // on, then the session, and the directory last. Keep this order, since each later object is
    // built from a reference to the one before it.
    test::TempSupportDir dir;
    std::unique_ptr<Session> session;
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<KelvoraApp> root;

    // An empty `ownerPinHash` means an owner without a PIN. Otherwise it must be made with
    // hashPin(ownerSalt(), pin), the form the app itself stores.
    explicit LockFixture(const QList<Member>& members, const QString& ownerPinHash = {})
    {
        {
            // The inner block lets go of this handle before the session is loaded, so the session
            // finds the staff rows already in the store.
            auto db = AppDb::open(21, QStringLiteral("seed"));
            // The member's id goes into the hash along with the PIN. A hash made with another id
            // would not match when the member types the PIN.
            for (const Member& m : members)
                db->exec(QStringLiteral("INSERT INTO staff (id, name, pin_hash, role, perms, active, updated_at) "
                                        "VALUES (?, ?, ?, ?, ?, ?, 1)"),
                         {m.id, m.name, hashPin(m.id, m.pin), m.role, m.perms, m.active});
        }
        // The user is stored as a JSON text inside the JSON file, not as a nested object. The
        // owner id has to be the account whose store was filled above, 21.
        QJsonObject prefs{{QStringLiteral("user"),
                           QString::fromUtf8(QJsonDocument(test::sampleUser(21)).toJson(QJsonDocument::Compact))},
                          {QStringLiteral("owner_id"), 21}};
        // Without a PIN the key is left out altogether instead of being written empty.
        if (!ownerPinHash.isEmpty())
            prefs.insert(QStringLiteral("owner_pin_hash"), ownerPinHash);
        // The prefs and the token must both be in place before loadedSession runs, because the
        // session takes its state from them.
        test::writePrefsFile(AppPaths::prefsFile(), prefs);
        auto secrets = std::make_unique<MemorySecretStore>();
        secrets->write(QStringLiteral("token"), QStringLiteral("tok"));
        session = test::loadedSession(std::move(secrets));
        ctx = std::make_unique<AppContext>(*session);
        root = std::make_unique<KelvoraApp>(*ctx);
        root->resize(900, 760);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    }

    // Asked for again on each call, and null when the navigator's first page is some other page.
    LockScreen* lock() const { return qobject_cast<LockScreen*>(root->navigator()->firstPage()); }
    // Pushes the screen straight onto the navigator, without going through a menu. The fixture
    // keeps no hold on it and does not delete it.
    StaffScreen* openStaff() const
    {
        auto* s = new StaffScreen(*session);
        root->navigator()->push(s);
        return s;
    }
    // The last visible bar in the child list wins; with none visible the result is an empty
    // string, which fails a comparison instead of crashing.
    QString toastText() const
    {
        ToastBar* last = nullptr;
        for (ToastBar* t : root->findChildren<ToastBar*>())
            if (t->isVisible())
                last = t;
        return last ? last->message() : QString();
    }
};

// Tiles still waiting for their deferred delete are left out.
QWidget* liveChild(QWidget* in, const QString& name)
{
    // Several widgets can carry the same name while an old one waits for deletion, so a plain
    // findChild could return the stale one. Visibility is judged relative to `in`, which makes the
    // result independent of whether `in` itself is on screen.
    for (QWidget* w : in->findChildren<QWidget*>(name))
        if (w->isVisibleTo(in))
            return w;
    return nullptr;
}

void click(QWidget* in, const QString& name)
{
    auto* w = liveChild(in, name);
    // Puts the object name in the failure message, since the line reported is this one and not the
    // caller's.
    QVERIFY2(w, qPrintable(name));
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Answers the next confirmation.
void answerConfirm(QWidget*, bool yes) { setNextConfirmAnswer(yes); }

// A click on the box itself, at the start of the line.
void tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

// Runs the event loop until a visible T turns up below `in`, or returns null after `timeoutMs`. A
// test that expects no dialog passes a short timeout, as it has to sit through all of it.
template <typename T> T* openDialog(QWidget* in, int timeoutMs = 3000)
{
    T* found = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            // Looks at the visible ones because a closed dialog can still be a child for a while.
            for (T* d : in->findChildren<T*>())
                if (d->isVisible())
                    found = d;
            return found != nullptr;
        },
        timeoutMs);
    return shown ? found : nullptr;
}

// A missing, hidden or differently typed child gives an empty string, so the caller's comparison
// fails with both texts printed.
QString sourceOf(QWidget* in, const char* name)
{
    auto* t = qobject_cast<Text*>(liveChild(in, QLatin1String(name)));
    return t ? t->source() : QString();
}

} // namespace

// Qt Test runs the private slots as test functions, and a slot ending in _data feeds the one named
// before the suffix. Each test builds its own fixture, so none depends on what another one stored.
class TestLockScreens : public QObject {
    Q_OBJECT

private slots:
    void tilesForTheOwnerAndActiveStaff()
    {
        LockFixture f(kTeam);
        // Active staff in the store is what makes the root start locked; with an empty staff table
        // it starts on Home, as addingStaffNeedsAnOwnerPinFirst shows.
        QCOMPARE(f.root->page(), KelvoraApp::Page::Lock);
        LockScreen* lock = f.lock();
        QVERIFY(lock);
        QCOMPARE(lock->objectName(), QStringLiteral("LockScreen"));
        QVERIFY(liveChild(lock, QStringLiteral("ownerTile")));
        QVERIFY(liveChild(lock, QStringLiteral("staffTile_id-ali")));
        QVERIFY(liveChild(lock, QStringLiteral("staffTile_id-sara")));
        QVERIFY(!liveChild(lock, QStringLiteral("staffTile_id-old"))); // inactive: no tile
        QCOMPARE(sourceOf(lock, "shopName"), QStringLiteral("Asad General Store"));
    }

    // With no owner hash in the prefs there is nothing to ask for, so the click on the tile
    // unlocks without a dialog.
    void ownerWithoutPinOpensAtOnce()
    {
        LockFixture f(kTeam);
        click(f.lock(), QStringLiteral("ownerTile"));
        QVERIFY(f.session->unlocked());
        // An unlocked session without an operator row means the owner is at work.
        QVERIFY(!f.session->operatorRow());
        QCOMPARE(f.root->page(), KelvoraApp::Page::Home);
    }

    void staffPinOpensTheirTurn()
    {
        LockFixture f(kTeam);
        click(f.lock(), QStringLiteral("staffTile_id-ali"));
        PinDialog* d = f.lock()->pinDialog();
        QVERIFY(d);
        QTest::keyClicks(d->field(), QStringLiteral("12ab345678")); // digits only, at most 8
        QCOMPARE(d->field()->text(), QStringLiteral("12345678"));
        // Return and the unlock button both submit; the test goes through each.
        QTest::keyClick(d->field(), Qt::Key_Return);
        QCOMPARE(d->error(), QStringLiteral("Wrong PIN"));
        // A refused PIN empties the field. The next keyClicks relies on it: left-over digits would
        // be put in front of the new ones.
        QCOMPARE(d->field()->text(), QString());
        QVERIFY(!f.session->unlocked());
        // Sara's PIN does not open Ali's turn.
        QTest::keyClicks(d->field(), QStringLiteral("5678"));
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("unlockButton")), Qt::LeftButton);
        QVERIFY(!f.session->unlocked());
        QTest::keyClicks(d->field(), QStringLiteral("1234"));
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("unlockButton")), Qt::LeftButton);
        // The third try, after two wrong ones, so the limit of five is not reached and no wait
        // comes in between.
        QVERIFY(f.session->unlocked());
        QCOMPARE(f.session->operatorName(), QStringLiteral("Ali"));
        // The stored "sell,customers" decides both checks: customers is in it, void is not.
        QVERIFY(f.session->can(QStringLiteral("customers")));
        QVERIFY(!f.session->can(QStringLiteral("void")));
        QCOMPARE(f.root->page(), KelvoraApp::Page::Home);
    }

    void fiveWrongPinsForceAWait()
    {
        LockFixture f(kTeam, hashPin(ownerSalt(), QStringLiteral("4321")));
        qint64 now = 1'000'000;
        // The lambda reads `now` at each call, so the test moves time by changing the variable and
        // never really waits.
        f.lock()->setClock([&now] { return now; });
        click(f.lock(), QStringLiteral("ownerTile")); // the owner has a PIN: the dialog asks for it
        PinDialog* d = f.lock()->pinDialog();
        QVERIFY(d);
        for (int i = 0; i < 5; ++i) {
            QTest::keyClicks(d->field(), QStringLiteral("0000"));
            QTest::keyClick(d->field(), Qt::Key_Return);
            // The fifth failure still reads "Wrong PIN"; the wait shows up at the attempt after
            // it.
            QCOMPARE(d->error(), QStringLiteral("Wrong PIN"));
        }
        // The wait lasts 30000 ms from the fifth failure at 1000000. At 1000001 there are 29999 ms
        // left, shown rounded up as 30 s.
        now += 1;
        QTest::keyClicks(d->field(), QStringLiteral("4321")); // even the right PIN waits
        QTest::keyClick(d->field(), Qt::Key_Return);
        QCOMPARE(d->error(), QStringLiteral("Too many attempts. Wait 30s."));
        QVERIFY(!f.session->unlocked());
        // Now 1029501, with 499 ms left, which rounds up to 1 s. The PIN is not typed again: an
        // attempt refused for the wait leaves the field as it was.
        now += 29'500;
        QTest::keyClick(d->field(), Qt::Key_Return);
        QCOMPARE(d->error(), QStringLiteral("Too many attempts. Wait 1s."));
        // Now 1030001, just past the end of the wait, so the same digits are finally checked and
        // accepted.
        now += 500;
        QTest::keyClick(d->field(), Qt::Key_Return);
        QTRY_VERIFY(f.session->unlocked());
        QVERIFY(!f.session->operatorRow());
    }

    void closingTheDialogStartsAfresh()
    {
        LockFixture f(kTeam);
        qint64 now = 5'000;
        f.lock()->setClock([&now] { return now; });
        click(f.lock(), QStringLiteral("staffTile_id-sara"));
        PinDialog* d = f.lock()->pinDialog();
        for (int i = 0; i < 5; ++i) {
            QTest::keyClicks(d->field(), QStringLiteral("1111"));
            QTest::keyClick(d->field(), Qt::Key_Return);
        }
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
        // The dialog goes away through the event loop. Clicking the tile again before that would
        // leave the test holding the old dialog.
        QTRY_VERIFY(!f.lock()->pinDialog());
        click(f.lock(), QStringLiteral("staffTile_id-sara"));
        // The old pointer is no longer valid here, so it is fetched again.
        d = f.lock()->pinDialog();
        QVERIFY(d);
        QTest::keyClicks(d->field(), QStringLiteral("5678"));
        QTest::keyClick(d->field(), Qt::Key_Return);
        QTRY_VERIFY(f.session->unlocked());
        QCOMPARE(f.session->operatorName(), QStringLiteral("Sara"));
    }

    void signOutAsksFirst()
    {
        LockFixture f(kTeam);
        // The answer has to be set before the click, because the question is asked and answered
        // while the click is handled.
        answerConfirm(f.root.get(), false);
        click(f.lock(), QStringLiteral("signOutButton"));
        QVERIFY(f.session->signedIn());
        answerConfirm(f.root.get(), true);
        click(f.lock(), QStringLiteral("signOutButton"));
        QVERIFY(!f.session->signedIn());
        // The root follows the session: signing out there brings up the login page.
        QCOMPARE(f.root->page(), KelvoraApp::Page::Login);
    }

    void staffScreenListsEveryone()
    {
        LockFixture f(kTeam);
        // Unlocking with no id starts the owner's turn.
        f.session->unlock(std::nullopt);
        StaffScreen* s = f.openStaff();
        // The cards appear after the screen has loaded its rows, hence the retry. Once one card is
        // there the others can be checked directly.
        QTRY_VERIFY(liveChild(s, QStringLiteral("staffCard_id-old")));
        QVERIFY(liveChild(s, QStringLiteral("staffCard_id-ali")));
        // The chip is looked up inside one card, since a search over the whole screen could find
        // another member's.
        QVERIFY(liveChild(liveChild(s, QStringLiteral("staffCard_id-old")), QStringLiteral("offChip")));
        QVERIFY(!liveChild(liveChild(s, QStringLiteral("staffCard_id-ali")), QStringLiteral("offChip")));
        QCOMPARE(sourceOf(liveChild(s, QStringLiteral("staffCard_id-ali")), "memberLine"),
                 QStringLiteral("Cashier  •  2 permissions"));
        QVERIFY(!liveChild(s, QStringLiteral("emptyText")));
        QCOMPARE(sourceOf(s, "ownerPinState"), QStringLiteral("Not set. Required before staff can sign in."));
    }

    void addingStaffNeedsAnOwnerPinFirst()
    {
        LockFixture f({});
        // No active staff means nobody to choose between, so the root opens without a lock.
        QCOMPARE(f.root->page(), KelvoraApp::Page::Home);
        StaffScreen* s = f.openStaff();
        QTRY_VERIFY(liveChild(s, QStringLiteral("emptyText")));
        QCOMPARE(qobject_cast<QPushButton*>(liveChild(s, QStringLiteral("ownerPinButton")))->text(),
                 QStringLiteral("Set PIN"));

        // Without an owner PIN this button shows the toast and the owner PIN dialog instead of the
        // staff dialog.
        click(s, QStringLiteral("addStaffButton"));
        QCOMPARE(f.toastText(), QStringLiteral("Set an owner PIN first, so staff cannot open the owner account."));
        auto* pin = openDialog<OwnerPinDialog>(s);
        QVERIFY(pin);
        QTest::keyClicks(pin->field(), QStringLiteral("12"));
        QTest::keyClick(pin->field(), Qt::Key_Return);
        QTRY_COMPARE(f.toastText(), QStringLiteral("PIN must be at least 4 digits"));
        QVERIFY(!openDialog<StaffDialog>(s, 100)); // still no owner PIN: stop
        QVERIFY(f.session->ownerPinHash().isEmpty());

        // Second round with a valid PIN. The staff dialog then follows by itself, without another
        // click on the add button.
        click(s, QStringLiteral("addStaffButton"));
        pin = openDialog<OwnerPinDialog>(s);
        QTest::keyClicks(pin->field(), QStringLiteral("4321"));
        QTest::mouseClick(pin->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
        QTRY_COMPARE(f.toastText(), QStringLiteral("Owner PIN saved"));
        QCOMPARE(f.session->ownerPinHash(), hashPin(ownerSalt(), QStringLiteral("4321")));
        // The hash is kept both in the session and in the store's settings row, and the two must
        // agree.
        QCOMPARE(f.session->db()->settingsRow()->value(QStringLiteral("owner_pin_hash")).toString(),
                 f.session->ownerPinHash());
        QVERIFY(openDialog<StaffDialog>(s));
        QTRY_COMPARE(sourceOf(s, "ownerPinState"), QStringLiteral("Set. Needed to switch back to the owner."));
    }

    // An empty `error` marks the row that is expected to be stored. Three blanks count as no name,
    // because names are trimmed first; " Bilal " is stored as "Bilal".
    void newMemberRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("error");
        QTest::newRow("no name") << QStringLiteral("   ") << QStringLiteral("1234") << QStringLiteral("Enter a name");
        QTest::newRow("three digits") << QStringLiteral("Bilal") << QStringLiteral("123")
                                      << QStringLiteral("PIN must be 4-8 digits");
        QTest::newRow("no PIN") << QStringLiteral("Bilal") << QString() << QStringLiteral("PIN must be 4-8 digits");
        QTest::newRow("good") << QStringLiteral(" Bilal ") << QStringLiteral("2468") << QString();
    }
    void newMemberRules()
    {
        QFETCH(QString, name);
        QFETCH(QString, pin);
        QFETCH(QString, error);
        // With the owner PIN already set, the add button leads straight to the staff dialog.
        LockFixture f({}, hashPin(ownerSalt(), QStringLiteral("4321")));
        StaffScreen* s = f.openStaff();
        click(s, QStringLiteral("addStaffButton"));
        auto* d = openDialog<StaffDialog>(s);
        QVERIFY(d);
        QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("nameEdit")), name);
        QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("pinEdit")), pin);
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
        QCOMPARE(d->error(), error);
        const Rows rows = f.session->db()->staffList();
        if (!error.isEmpty()) {
            // A refused save must not leave a half-filled row behind.
            QVERIFY(rows.isEmpty());
            return;
        }
        QCOMPARE(rows.size(), 1);
        const Row r = rows.first();
        QCOMPARE(r.value(QStringLiteral("name")).toString(), QStringLiteral("Bilal"));
        // Neither the role nor the boxes were touched, so these are the dialog's defaults for a
        // new member.
        QCOMPARE(r.value(QStringLiteral("role")).toString(), QStringLiteral("Cashier"));
        QCOMPARE(r.value(QStringLiteral("perms")).toString(), QStringLiteral("sell,customers"));
        // The id is made on saving and goes into the hash, so the expected value has to be worked
        // out from the stored row.
        QCOMPARE(r.value(QStringLiteral("pin_hash")).toString(),
                 hashPin(r.value(QStringLiteral("id")).toString(), pin));
        QCOMPARE(r.value(QStringLiteral("active")).toInt(), 1);
        QCOMPARE(f.session->staff().size(), 1); // the session's list was refreshed
        QTRY_VERIFY(liveChild(s, QStringLiteral("staffCard_") + r.value(QStringLiteral("id")).toString()));
    }

    void rolesAndPermissions()
    {
        // A role the box does not offer and an empty entry between two commas, as a stored row
        // might hold them.
        Member odd{
            QStringLiteral("id-odd"),    QStringLiteral("Odd"), QStringLiteral("1357"), QStringLiteral("sell,,void"), 1,
            QStringLiteral("Supervisor")};
        LockFixture f({odd}, hashPin(ownerSalt(), QStringLiteral("4321")));
        f.session->unlock(std::nullopt);
        StaffScreen* s = f.openStaff();
        QTRY_VERIFY(liveChild(s, QStringLiteral("staffCard_id-odd")));
        click(s, QStringLiteral("staffCard_id-odd"));
        auto* d = openDialog<StaffDialog>(s);
        QVERIFY(d);
        auto* role = d->findChild<QComboBox*>(QStringLiteral("roleBox"));
        // An unknown role is shown as "Custom", and the empty permission is dropped: "sell,,void"
        // becomes sell and void.
        QCOMPARE(role->currentData().toString(), QStringLiteral("Custom"));
        QCOMPARE(d->perms(), (QStringList{QStringLiteral("sell"), QStringLiteral("void")}));
        QVERIFY(d->findChild<QCheckBox*>(QStringLiteral("perm_void"))->isChecked());

        // Unchanged: the stored role and the old PIN stay.
        d->save();
        // Saving an untouched dialog writes the role text back as it was stored, not "Custom". The
        // permissions are joined again without the gap, and an empty PIN field keeps the old hash.
        Row saved = f.session->db()->staffList().first();
        QCOMPARE(saved.value(QStringLiteral("role")).toString(), QStringLiteral("Supervisor"));
        QCOMPARE(saved.value(QStringLiteral("perms")).toString(), QStringLiteral("sell,void"));
        QCOMPARE(saved.value(QStringLiteral("pin_hash")).toString(), hashPin(odd.id, odd.pin));

        click(s, QStringLiteral("staffCard_id-odd"));
        d = openDialog<StaffDialog>(s);
        role = d->findChild<QComboBox*>(QStringLiteral("roleBox"));
        role->setFocus();
        // "Custom" stands directly below "Stock keeper" in the box, so one step up selects it. The
        // choice also sets the boxes to that role's permissions.
        QTest::keyClick(role, Qt::Key_Up); // "Stock keeper"
        QCOMPARE(d->role(), QStringLiteral("Stock keeper"));
        QCOMPARE(d->perms(), roleTable().at(2).permissions);
        // One box more than the role grants, so the set no longer matches "Stock keeper" and the
        // role falls back to "Custom".
        tick(d->findChild<QCheckBox*>(QStringLiteral("perm_cash")));
        QCOMPARE(d->role(), QStringLiteral("Custom"));
        QCOMPARE(role->currentData().toString(), QStringLiteral("Custom"));
        QCOMPARE(d->perms().last(), QStringLiteral("cash"));
        tick(d->findChild<QCheckBox*>(QStringLiteral("activeSwitch")));
        QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("pinEdit")), QStringLiteral("8642"));
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
        saved = f.session->db()->staffList().first();
        QCOMPARE(saved.value(QStringLiteral("role")).toString(), QStringLiteral("Custom"));
        QCOMPARE(saved.value(QStringLiteral("perms")).toString(), QStringLiteral("products,stock,suppliers,cost,cash"));
        QCOMPARE(saved.value(QStringLiteral("active")).toInt(), 0);
        // The new PIN is hashed with the same id; editing does not give the member a new one.
        QCOMPARE(saved.value(QStringLiteral("pin_hash")).toString(), hashPin(odd.id, QStringLiteral("8642")));
        QVERIFY(f.session->staff().isEmpty()); // switched off: no longer among the active
    }

    void deletingTheMemberAtWorkLocks()
    {
        LockFixture f(kTeam, hashPin(ownerSalt(), QStringLiteral("4321")));
        f.session->unlock(QStringLiteral("id-ali"));
        QCOMPARE(f.session->operatorName(), QStringLiteral("Ali"));
        StaffScreen* s = f.openStaff();
        QTRY_VERIFY(liveChild(s, QStringLiteral("staffCard_id-ali")));
        click(s, QStringLiteral("staffCard_id-ali"));
        auto* d = openDialog<StaffDialog>(s);
        QVERIFY(d);
        // Answering no keeps all three rows and leaves the dialog open, so the same button can be
        // clicked again.
        answerConfirm(d, false);
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
        QCOMPARE(f.session->db()->staffList().size(), 3);
        answerConfirm(d, true);
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
        QCOMPARE(f.session->db()->staffList().size(), 2);
        // The deleted member was the operator, so the session cannot stay open in that name. The
        // lock page follows, since one active member is still left.
        QVERIFY(!f.session->unlocked());
        QTRY_COMPARE(f.root->page(), KelvoraApp::Page::Lock);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestLockScreens)
#include "tst_lock_screens.moc"
