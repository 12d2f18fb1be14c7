// Two installations of the till on one account, through the real account service: sign-in with
// codes from its outbox, work on both while the service is down, then both stores agree.
#include "core/db/app_db.h"
#include "core/session/app_paths.h"
#include "core/session/session.h"
#include "core/sync/sync_service.h"
#include "server/service_harness.h"
#include "support/recording_proxy.h"
#include "support/store_contents.h"
#include "support/till.h"

#include <QtTest>

using namespace tovik;
using test::Till;

class TestTwoTills : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { AppPaths::setSupportDirForTesting({}); }

    void workOfflineOnBothThenAgree()
    {
        test::ServiceProcess service;
        QVERIFY(service.start());
        test::RecordingProxy proxy;
        proxy.setTarget(service.port());
        const QString phone = QStringLiteral("0300-5551234");

        // Till A registers the shop with the code the service sent.
        const auto code = [&service] { return service.lastCode(); };
        Till a;
        a.start(proxy.baseUrl());
        QString failed = a.registerShop(phone, QStringLiteral("secret1"), QStringLiteral("Asad"),
                                        QStringLiteral("Asad Store"), code);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));

        // Till B signs in to the same account and confirms the new device.
        Till b;
        b.start(proxy.baseUrl());
        failed = b.signIn(phone, QStringLiteral("secret1"), code);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(a.session->deviceUid() != b.session->deviceUid());

        // A shared product, known to both.
        a.use();
        const QString tea = newId();
        a.db().saveProduct({{QStringLiteral("id"), tea},
                            {QStringLiteral("name"), QStringLiteral("Tea 200g")},
                            {QStringLiteral("barcode"), QStringLiteral("0001234")},
                            {QStringLiteral("sale_price"), 350.0},
                            {QStringLiteral("purchase_price"), 300.0}},
                           true, 20);
        QVERIFY(a.syncAndWait());
        QVERIFY(b.syncAndWait());
        QCOMPARE(b.product(tea).value(QStringLiteral("name")).toString(), QStringLiteral("Tea 200g"));

        // The service goes down; both tills keep selling and editing.
        service.stop();
        const QString customer = a.db().saveCustomer({{QStringLiteral("name"), QStringLiteral("Bilal")},
                                                      {QStringLiteral("phone"), QStringLiteral("03007654321")}});
        a.sell(a.product(tea), 2, QString(), 700);
        a.sell(a.product(tea), 1, customer, 100); // 250 on credit
        a.db().receivePayment(customer, 50);
        Row edit = a.product(tea);
        edit.insert(QStringLiteral("sale_price"), 360.0);
        a.db().saveProduct(edit, false, 0);

        b.sell(b.product(tea), 3, QString(), 1100);
        const QString kamran = b.db().saveStaff({{QStringLiteral("name"), QStringLiteral("Kamran")},
                                                 {QStringLiteral("role"), QStringLiteral("Cashier")},
                                                 {QStringLiteral("perms"), QStringLiteral("sell,customers")},
                                                 {QStringLiteral("active"), 1}});
        // B's edit of the same product comes later and must win everywhere.
        b.db().setNowFunction([] { return QDateTime::currentMSecsSinceEpoch() + 5000; });
        Row later = b.product(tea);
        later.insert(QStringLiteral("sale_price"), 375.0);
        b.db().saveProduct(later, false, 0);
        b.db().setNowFunction({});

        QVERIFY(a.syncAndWait());
        QVERIFY(b.syncAndWait());
        QVERIFY(!a.sync->lastError() && !b.sync->lastError()); // offline is no error
        QVERIFY(a.sync->pending() > 0 && b.sync->pending() > 0);

        // The service comes back on the same database.
        QVERIFY(service.start(service.db()));
        proxy.setTarget(service.port());
        QVERIFY(a.syncAndWait());
        QVERIFY(b.syncAndWait());
        QVERIFY(a.syncAndWait());
        QVERIFY2(!a.sync->lastError(), qPrintable(a.sync->lastError().value_or(QString())));
        QVERIFY2(!b.sync->lastError(), qPrintable(b.sync->lastError().value_or(QString())));
        QCOMPARE(a.sync->pending(), 0);
        QCOMPARE(b.sync->pending(), 0);

        QCOMPARE(test::syncedContents(a.db()), test::syncedContents(b.db()));
        QCOMPARE(a.db().scalar(QStringLiteral("SELECT count(*) FROM sales")).toInt(), 3);
        QCOMPARE(num0(a.product(tea).value(QStringLiteral("sale_price"))), 375.0);
        // Stock is the sum of both tills' moves: 20 - 2 - 1 - 3.
        QCOMPARE(num0(a.db().scalar(QStringLiteral("SELECT SUM(qty) FROM stock_moves WHERE product_id = ?"), {tea})),
                 14.0);
        // Each till numbers its own invoices; none collide.
        QCOMPARE(a.db().scalar(QStringLiteral("SELECT count(DISTINCT invoice_no) FROM sales")).toInt(), 3);
        QCOMPARE(a.db().scalar(QStringLiteral("SELECT count(DISTINCT device_id) FROM sales")).toInt(), 2);
        // B's new staff member reached A's staff list with the pass.
        QVERIFY(a.session->hasStaff());
        QCOMPARE(a.session->staff().first().value(QStringLiteral("id")).toString(), kamran);
    }
};

QTEST_GUILESS_MAIN(TestTwoTills)
#include "tst_two_tills.moc"
