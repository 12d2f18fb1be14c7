/*
 * Checks how a signed-in session decides who may open the till and what that operator may do.
 * Tests that need a session build it through sessionWithStaff, which writes the staff rows before
 * signing in, and then drive verifyPin, unlock, lock, can and refreshStaff. PIN checks and
 * unlocking are separate calls: verifyPin only answers, while unlock sets the operator that can,
 * operatorName and operatorRow report on. The temporary support directory is declared before the
 * session in each such test, so it is destroyed after it.
 */
#include "core/db/app_db.h"
#include "core/session/app_paths.h"
#include "core/session/permissions.h"
#include "core/session/secret_store.h"
#include "core/session/session.h"
#include "support/test_env.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

using namespace tovik;

namespace {

struct Member {
    QString id;
    QString name;
    QString pin;
    QString perms;
    int active = 1;
};

// A signed-in session over an account whose staff table holds `members`.
std::unique_ptr<Session> sessionWithStaff(const QList<Member>& members)
{
    {
        // Account 21 must be the same as in sampleUser(21) below, or the session would open
        // another account's data. The inner block drops this handle before the sign-in starts.
        auto db = AppDb::open(21, QStringLiteral("seed"));
        for (const Member& m : members)
            db->exec(QStringLiteral("INSERT INTO staff (id, name, pin_hash, role, perms, active, updated_at) "
                                    "VALUES (?, ?, ?, 'Cashier', ?, ?, 1)"),
                     {m.id, m.name, hashPin(m.id, m.pin), m.perms, m.active});
    }
    return test::signedInSession(test::sampleUser(21));
}

// The first two members share PIN 1234 on purpose, so a difference between their hashes can only
// come from the id. The double comma in the first perms text plants an empty entry. The trailing 0
// makes the third member inactive; the others keep the default of 1.
const QList<Member> kTeam = {
    {QStringLiteral("id-ali"), QStringLiteral("Ali"), QStringLiteral("1234"), QStringLiteral("sell,,customers")},
    {QStringLiteral("id-sara"), QStringLiteral("Sara"), QStringLiteral("1234"), QStringLiteral("sell,void,reports")},
    {QStringLiteral("id-old"), QStringLiteral("Old hand"), QStringLiteral("9999"), QStringLiteral("sell"), 0},
};

} // namespace

class TestStaffAccess : public QObject {
    Q_OBJECT

private slots:
    void ownerPinHashIsSaltedSha256()
    {
        test::TempSupportDir dir;
        auto s = sessionWithStaff({});
        s->setOwnerPin(QStringLiteral("4321"));
        // The literal ":4321" is joined to the salt macro at compile time, so the macro must be a
        // string literal. The expected value is the hex SHA-256 of salt, colon and PIN, worked out
        // here without the session's own code.
        const QString want = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray(TOVIK_OWNER_SALT ":4321"), QCryptographicHash::Sha256).toHex());
        QCOMPARE(ownerSalt().size(), 5);
        QCOMPARE(s->ownerPinHash(), want);
        // The hash must reach the settings row as well as the session object, so both are compared
        // with the same value.
        QCOMPARE(s->db()->settingsRow()->value(QStringLiteral("owner_pin_hash")).toString(), want);
        QVERIFY(s->verifyPin(std::nullopt, QStringLiteral("4321")));
        QVERIFY(!s->verifyPin(std::nullopt, QStringLiteral("1234")));
    }

    void ownerWithoutPinOpensWithout()
    {
        test::TempSupportDir dir;
        auto s = sessionWithStaff(kTeam);
        QVERIFY(s->verifyPin(std::nullopt, QString()));
        QVERIFY(s->verifyPin(std::nullopt, QStringLiteral("0000")));
    }

    void staffPinDependsOnTheMember()
    {
        test::TempSupportDir dir;
        auto s = sessionWithStaff(kTeam);
        QVERIFY(hashPin(QStringLiteral("id-ali"), QStringLiteral("1234"))
                != hashPin(QStringLiteral("id-sara"), QStringLiteral("1234")));
        QVERIFY(s->verifyPin(QStringLiteral("id-ali"), QStringLiteral("1234")));
        // The right PIN with one more digit must fail, so matching on a prefix is not enough.
        QVERIFY(!s->verifyPin(QStringLiteral("id-ali"), QStringLiteral("12345")));
        QVERIFY(!s->verifyPin(QStringLiteral("id-old"), QStringLiteral("9999"))); // inactive
        QVERIFY(!s->verifyPin(QStringLiteral("nobody"), QStringLiteral("1234")));
    }

    // QtTest runs permissions() once for each row added here and passes the columns by name, so
    // the names must match those in QFETCH.
    void permissions_data()
    {
        QTest::addColumn<QString>("op"); // empty: the owner
        QTest::addColumn<QString>("perm");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("owner may void") << QString() << QStringLiteral("void") << true;
        QTest::newRow("owner may change settings") << QString() << QStringLiteral("settings") << true;
        QTest::newRow("cashier may not void") << QStringLiteral("id-ali") << QStringLiteral("void") << false;
        QTest::newRow("empty entry skipped") << QStringLiteral("id-ali") << QStringLiteral("customers") << true;
        // This member's stored text does contain an empty entry, yet asking for the empty name
        // must still give false.
        QTest::newRow("empty name is no permission") << QStringLiteral("id-ali") << QString() << false;
        // "repo" is the start of "reports", which this member holds, so a plain substring search
        // in the perms text would wrongly allow it.
        QTest::newRow("exact names only") << QStringLiteral("id-sara") << QStringLiteral("repo") << false;
        QTest::newRow("manager voids") << QStringLiteral("id-sara") << QStringLiteral("void") << true;
    }

    void permissions()
    {
        QFETCH(QString, op);
        QFETCH(QString, perm);
        QFETCH(bool, allowed);
        test::TempSupportDir dir;
        auto s = sessionWithStaff(kTeam);
        // The explicit optional gives both branches a common type; a bare QString beside
        // std::nullopt would not compile.
        s->unlock(op.isEmpty() ? std::nullopt : std::optional<QString>(op));
        QVERIFY(s->unlocked());
        QCOMPARE(s->can(perm), allowed);
        QCOMPARE(s->operatorName(),
                 op.isEmpty() ? QStringLiteral("Owner") : s->operatorRow()->value(QStringLiteral("name")).toString());
    }

    void lockAndUnlock()
    {
        test::TempSupportDir dir;
        auto s = sessionWithStaff(kTeam);
        QVERIFY(!s->unlocked()); // active staff: starts locked
        // Three members are seeded and one is inactive, which leaves two.
        QCOMPARE(s->staff().size(), 2);
        // The spy is attached after sign-in, so signals sent during setup are not counted.
        QSignalSpy notified(s.get(), &Session::changed);
        s->unlock(QStringLiteral("id-ali"));
        QVERIFY(s->unlocked());
        QCOMPARE(s->operatorName(), QStringLiteral("Ali"));
        s->lock();
        QVERIFY(!s->unlocked());
        QVERIFY(!s->operatorRow());
        // An inactive or unknown member never opens the till, least of all as the owner.
        s->unlock(QStringLiteral("id-old"));
        QVERIFY(!s->unlocked());
        QVERIFY(!s->operatorRow());
        // Three calls follow the spy, unlock, lock and the refused unlock, but only two signals
        // may arrive: a refusal that changes nothing must not be announced.
        QCOMPARE(notified.count(), 2);
    }

    void memberRemovedWhileAtWorkLocksTheTill_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("deleted") << QStringLiteral("UPDATE staff SET deleted = 1, active = 0 WHERE id = 'id-ali'");
        QTest::newRow("switched off") << QStringLiteral("UPDATE staff SET active = 0 WHERE id = 'id-ali'");
    }

    void memberRemovedWhileAtWorkLocksTheTill()
    {
        QFETCH(QString, change);
        test::TempSupportDir dir;
        auto s = sessionWithStaff(kTeam);
        s->unlock(QStringLiteral("id-ali"));
        // The row is changed directly in the database behind the session's back; refreshStaff must
        // then notice that the current operator is gone and lock. One of the two active members
        // remains.
        s->db()->exec(change);
        s->refreshStaff();
        QVERIFY(!s->unlocked());
        QVERIFY(!s->operatorRow());
        QCOMPARE(s->staff().size(), 1);
    }

    void roles()
    {
        QCOMPARE(roleTable().size(), 4);
        QCOMPARE(knownRole(QStringLiteral("Manager")), QStringLiteral("Manager"));
        QCOMPARE(knownRole(QStringLiteral("Night shift")), QStringLiteral("Custom"));
        // The list comparison is sensitive to order, so moving a permission fails this test just
        // as removing one does.
        QCOMPARE(permissionNames(),
                 QString::fromLatin1("sell discount price_edit void products cost stock customers suppliers cash "
                                     "reports settings")
                     .split(QLatin1Char(' ')));
        // Leading, doubled and trailing commas must not produce empty entries.
        QCOMPARE(splitPerms(QStringLiteral(",sell,,cash,")),
                 (QStringList{QStringLiteral("sell"), QStringLiteral("cash")}));
    }
};

// Generates main() with a QCoreApplication, so no display is needed. The .moc include has to
// follow because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestStaffAccess)
#include "tst_staff_access.moc"
