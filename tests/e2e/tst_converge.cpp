// Two tills of one shop through the real account service: wrong clocks and edits of different
// columns of one row on each till; after syncing, both stores hold the same rows and every
// value is the latest edit of that value.
#include "core/db/app_db.h"
#include "core/i18n/translate.h"
#include "core/session/app_paths.h"
#include "core/session/auth_result.h"
#include "core/session/permissions.h"
#include "core/session/secret_store.h"
#include "core/session/session.h"
#include "core/sync/sync_service.h"
#include "server/service_harness.h"
#include "support/store_contents.h"
#include "support/test_env.h"
#include "support/till.h"

#include <QDir>
#include <QtTest>

using namespace tovik;

namespace {

constexpr qint64 kHour = 3600 * 1000;

// A registered shop with two signed-in tills.
struct Shop {
    test::ServiceProcess service;
    test::Till a, b;

    bool open()
    {
        if (!service.start())
            return false;
        const QString phone = QStringLiteral("0300-5551234");
        const auto code = [this] { return service.lastCode(); };
        a.start(service.base().chopped(1));
        b.start(service.base().chopped(1));
        return a.registerShop(phone, QStringLiteral("secret1"), QStringLiteral("Asad"), QStringLiteral("Asad Store"),
                              code)
                   .isEmpty()
               && b.signIn(phone, QStringLiteral("secret1"), code).isEmpty() && a.syncCleanly() && b.syncCleanly();
    }
    // Enough passes for every edit to reach every till.
    bool settle() { return a.syncCleanly() && b.syncCleanly() && a.syncCleanly() && b.syncCleanly(); }
};

// Real time moves on between two edits, so the later one is later on a right clock.
void later() { QTest::qWait(5); }

} // namespace

class TestConverge : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { AppPaths::setSupportDirForTesting({}); }

    // With one till's clock wrong, the edit made last still wins everywhere: a till ahead no
    // longer wins with its older edit, a till behind no longer loses its newer one.
    void wrongClockLatestEditWins_data()
    {
        QTest::addColumn<qint64>("skew");
        QTest::newRow("3 hours ahead") << 3 * kHour;
        QTest::newRow("90 seconds ahead") << qint64(90 * 1000);
        QTest::newRow("3 hours behind") << -3 * kHour;
        QTest::newRow("90 seconds behind") << qint64(-90 * 1000);
    }

    void wrongClockLatestEditWins()
    {
        QFETCH(qint64, skew);
        Shop shop;
        QVERIFY(shop.open());
        shop.a.setSkew(skew);
        // The till ahead edits first; the till behind edits last.
        test::Till& first = skew > 0 ? shop.a : shop.b;
        test::Till& last = skew > 0 ? shop.b : shop.a;
        first.use();
        const QString id = newId();
        first.db().saveProduct({{QStringLiteral("id"), id},
                                {QStringLiteral("name"), QStringLiteral("Tea 200g")},
                                {QStringLiteral("sale_price"), 350.0}},
                               true, 0);
        QVERIFY(first.syncCleanly() && last.syncCleanly());
        later();
        last.use();
        Row edit = last.row(QStringLiteral("products"), id);
        edit.insert(QStringLiteral("sale_price"), 375.0);
        last.db().saveProduct(edit, false, 0);
        QVERIFY(shop.settle());
        for (test::Till* t : {&shop.a, &shop.b})
            QCOMPARE(num0(t->row(QStringLiteral("products"), id).value(QStringLiteral("sale_price"))), 375.0);
        QCOMPARE(test::syncedContents(shop.a.db()), test::syncedContents(shop.b.db()));
    }

    // Edits of different columns of one row on two tills, neither having seen the other's:
    // both survive, whichever till syncs first.
    void columnEditsBothSurvive_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("laterSyncsFirst");
        for (const char* kind :
             {"footer vs owner PIN", "staff off vs permissions", "product deleted vs price", "name vs price"}) {
            QTest::addRow("%s, earlier edit sent first", kind) << QString::fromLatin1(kind) << false;
            QTest::addRow("%s, later edit sent first", kind) << QString::fromLatin1(kind) << true;
        }
    }

    void columnEditsBothSurvive()
    {
        QFETCH(QString, kind);
        QFETCH(bool, laterSyncsFirst);
        Shop shop;
        QVERIFY(shop.open());
        test::Till& a = shop.a;
        test::Till& b = shop.b;
        const QString id = newId();
        QString table = QStringLiteral("products");
        // The row both tills start from.
        a.use();
        if (kind.startsWith(QLatin1String("staff"))) {
            table = QStringLiteral("staff");
            a.db().saveStaff({{QStringLiteral("id"), id},
                              {QStringLiteral("name"), QStringLiteral("Kamran")},
                              {QStringLiteral("role"), QStringLiteral("Cashier")},
                              {QStringLiteral("perms"), QStringLiteral("sell")},
                              {QStringLiteral("active"), 1}});
        } else if (!kind.startsWith(QLatin1String("footer"))) {
            a.db().saveProduct({{QStringLiteral("id"), id},
                                {QStringLiteral("name"), QStringLiteral("Tea 200g")},
                                {QStringLiteral("sale_price"), 350.0}},
                               true, 0);
        }
        QVERIFY(a.syncCleanly() && b.syncCleanly());

        // A edits one column, then B (later) another, each from the row as it holds it.
        const QString pinHash = hashPin(ownerSalt(), QStringLiteral("4321"));
        a.use();
        if (kind.startsWith(QLatin1String("footer"))) {
            a.session->setReceiptFooter(QStringLiteral("Shukriya! Come again"));
        } else if (table == QLatin1String("staff")) {
            Row off = a.row(table, id);
            off.insert(QStringLiteral("active"), 0);
            a.db().saveStaff(off);
        } else if (kind.startsWith(QLatin1String("product deleted"))) {
            a.db().deleteProduct(id);
        } else {
            Row named = a.row(table, id);
            named.insert(QStringLiteral("name"), QStringLiteral("Tea 250g"));
            a.db().saveProduct(named, false, 0);
        }
        later();
        b.use();
        if (kind.startsWith(QLatin1String("footer"))) {
            b.session->setOwnerPin(QStringLiteral("4321"));
        } else if (table == QLatin1String("staff")) {
            Row perms = b.row(table, id);
            perms.insert(QStringLiteral("perms"), QStringLiteral("sell,customers"));
            b.db().saveStaff(perms);
        } else {
            Row priced = b.row(table, id);
            priced.insert(QStringLiteral("sale_price"), 375.0);
            b.db().saveProduct(priced, false, 0);
        }

        if (laterSyncsFirst)
            QVERIFY(b.syncCleanly() && a.syncCleanly() && b.syncCleanly());
        else
            QVERIFY(a.syncCleanly() && b.syncCleanly() && a.syncCleanly());
        for (test::Till* t : {&a, &b}) {
            t->use();
            if (kind.startsWith(QLatin1String("footer"))) {
                QCOMPARE(t->session->receiptFooter(), QStringLiteral("Shukriya! Come again"));
                // Staff cannot open the owner account on either till.
                QCOMPARE(t->session->ownerPinHash(), pinHash);
                continue;
            }
            const Row r = t->row(table, id);
            if (table == QLatin1String("staff")) {
                QCOMPARE(r.value(QStringLiteral("active")).toInt(), 0);
                QCOMPARE(r.value(QStringLiteral("perms")).toString(), QStringLiteral("sell,customers"));
            } else {
                QCOMPARE(num0(r.value(QStringLiteral("sale_price"))), 375.0);
                if (kind.startsWith(QLatin1String("product deleted")))
                    QCOMPARE(r.value(QStringLiteral("deleted")).toInt(), 1);
                else
                    QCOMPARE(r.value(QStringLiteral("name")).toString(), QStringLiteral("Tea 250g"));
            }
            QCOMPARE(t->sync->pending(), 0);
        }
        QCOMPARE(test::syncedContents(a.db()), test::syncedContents(b.db()));
    }

    // A till whose clock is off is named on the shop's other tills, and says so itself.
    void wrongClockShownOnEveryTill()
    {
        Shop shop;
        QVERIFY(shop.open());
        QVERIFY(shop.b.sync->clockWarnings().isEmpty());
        shop.a.setSkew(3 * kHour);
        QVERIFY(shop.a.syncCleanly() && shop.b.syncCleanly());
        QVERIFY(shop.a.sync->clockWarning().contains(QLatin1String("ahead")));
        QVERIFY(shop.a.sync->shopClockWarnings().isEmpty()); // its own clock is not named twice
        const QStringList seen = shop.b.sync->shopClockWarnings();
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first(), isolate(shop.a.session->deviceName()) + QStringLiteral("'s clock is ")
                                   + isolate(QStringLiteral("3"))
                                   + QStringLiteral(" hours ahead. Set the right date and time on it."));
        QVERIFY(trUr(seen.first()) != seen.first());
        QVERIFY(trUr(seen.first()).contains(isolate(shop.a.session->deviceName())));

        // Once it is set right, the warning goes on the next passes.
        shop.a.setSkew(0);
        QVERIFY(shop.a.syncCleanly() && shop.b.syncCleanly());
        QVERIFY(shop.a.sync->clockWarnings().isEmpty());
        QVERIFY(shop.b.sync->clockWarnings().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestConverge)
#include "tst_converge.moc"
