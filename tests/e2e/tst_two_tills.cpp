// Two installations of the till on one account, through the real account service: sign-in with
// codes from its outbox, work on both while the service is down, then both stores agree.
#include "core/cart/cart_line.h"
#include "core/db/app_db.h"
#include "core/session/app_paths.h"
#include "core/session/auth_result.h"
#include "core/session/secret_store.h"
#include "core/session/session.h"
#include "core/sync/sync_service.h"
#include "core/sync/sync_tables.h"
#include "server/service_harness.h"
#include "support/recording_proxy.h"
#include "support/store_contents.h"
#include "support/test_env.h"

#include <QDir>
#include <QtTest>

using namespace tovik;

namespace {

AuthResult await(const std::function<void(AuthCallback)>& op)
{
    std::optional<AuthResult> out;
    op([&out](const AuthResult& r) { out = r; });
    if (!QTest::qWaitFor([&out] { return out.has_value(); }, 15000))
        return AuthResult{ApiException(QStringLiteral("timed out"), QStringLiteral("timeout")), {}, nullptr};
    return *out;
}

QString why(const AuthResult& r) { return r.apiError ? r.apiError->message() : r.failure; }

// One installation: its own support folder (preferences, databases) and device id.
struct Till {
    QTemporaryDir dir;
    std::unique_ptr<Session> session;
    std::unique_ptr<SyncService> sync;

    // Start-up points the process at this installation's folders; the tills take turns.
    void use()
    {
        AppPaths::setSupportDirForTesting(dir.path());
        QDir().mkpath(AppPaths::databasesDir());
        AppDb::setDatabaseFolder(AppPaths::databasesDir());
    }

    void start(const QString& baseUrl)
    {
        use();
        session = test::loadedSession(std::make_unique<MemorySecretStore>());
        session->setBaseUrl(baseUrl);
        sync = std::make_unique<SyncService>(*session);
    }

    AppDb& db() { return *session->db(); }

    void syncAndWait()
    {
        sync->syncNow();
        QTRY_VERIFY_WITH_TIMEOUT(!sync->busy(), 30000);
    }

    Row sell(const Row& product, double qty, const QString& customerId, double tendered)
    {
        CartLine line = CartLine::fromProduct(product);
        line.qty = qty;
        return db().completeSale(session->operatorName() == QLatin1String("Owner") ? QString()
                                                                                   : session->operatorName(),
                                 customerId, {line}, QStringLiteral("Cash"), false, 0, tendered, 0);
    }
};

Row product(AppDb& db, const QString& id)
{
    return db.selectOne(QStringLiteral("SELECT * FROM products WHERE id = ?"), {id}).value_or(Row{});
}

} // namespace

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
        Till a;
        a.start(proxy.baseUrl());
        AuthResult r = await([&](AuthCallback done) {
            a.session->registerAccount(QString(), QStringLiteral("Asad"), QStringLiteral("secret1"), phone,
                                       QStringLiteral("Asad Store"), nullptr, done);
        });
        QVERIFY2(r.ok() && r.challenge, qPrintable(why(r)));
        const OtpChallengePtr reg = r.challenge;
        r = await([&](AuthCallback done) { a.session->verifyOtp(reg, service.lastCode(), nullptr, done); });
        QVERIFY2(r.ok() && a.session->signedIn(), qPrintable(why(r)));

        // Till B signs in to the same account and confirms the new device.
        Till b;
        b.start(proxy.baseUrl());
        r = await([&](AuthCallback done) { b.session->login(phone, QStringLiteral("secret1"), nullptr, done); });
        QVERIFY2(r.ok() && r.challenge, qPrintable(why(r)));
        const OtpChallengePtr device = r.challenge;
        r = await([&](AuthCallback done) { b.session->verifyOtp(device, service.lastCode(), nullptr, done); });
        QVERIFY2(r.ok() && b.session->signedIn(), qPrintable(why(r)));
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
        a.syncAndWait();
        b.syncAndWait();
        QCOMPARE(product(b.db(), tea).value(QStringLiteral("name")).toString(), QStringLiteral("Tea 200g"));

        // The service goes down; both tills keep selling and editing.
        service.stop();
        const QString customer = a.db().saveCustomer({{QStringLiteral("name"), QStringLiteral("Bilal")},
                                                      {QStringLiteral("phone"), QStringLiteral("03007654321")}});
        a.sell(product(a.db(), tea), 2, QString(), 700);
        a.sell(product(a.db(), tea), 1, customer, 100); // 250 on credit
        a.db().receivePayment(customer, 50);
        Row edit = product(a.db(), tea);
        edit.insert(QStringLiteral("sale_price"), 360.0);
        a.db().saveProduct(edit, false, 0);

        b.sell(product(b.db(), tea), 3, QString(), 1100);
        const QString kamran = b.db().saveStaff({{QStringLiteral("name"), QStringLiteral("Kamran")},
                                                 {QStringLiteral("role"), QStringLiteral("Cashier")},
                                                 {QStringLiteral("perms"), QStringLiteral("sell,customers")},
                                                 {QStringLiteral("active"), 1}});
        // B's edit of the same product comes later and must win everywhere.
        b.db().setNowFunction([] { return QDateTime::currentMSecsSinceEpoch() + 5000; });
        Row later = product(b.db(), tea);
        later.insert(QStringLiteral("sale_price"), 375.0);
        b.db().saveProduct(later, false, 0);
        b.db().setNowFunction({});

        a.syncAndWait();
        b.syncAndWait();
        QVERIFY(!a.sync->lastError() && !b.sync->lastError()); // offline is no error
        QVERIFY(a.sync->pending() > 0 && b.sync->pending() > 0);

        // The service comes back on the same database.
        QVERIFY(service.start(service.db()));
        proxy.setTarget(service.port());
        a.syncAndWait();
        b.syncAndWait();
        a.syncAndWait();
        QVERIFY2(!a.sync->lastError(), qPrintable(a.sync->lastError().value_or(QString())));
        QVERIFY2(!b.sync->lastError(), qPrintable(b.sync->lastError().value_or(QString())));
        QCOMPARE(a.sync->pending(), 0);
        QCOMPARE(b.sync->pending(), 0);

        QCOMPARE(test::syncedContents(a.db()), test::syncedContents(b.db()));
        QCOMPARE(a.db().scalar(QStringLiteral("SELECT count(*) FROM sales")).toInt(), 3);
        QCOMPARE(num0(product(a.db(), tea).value(QStringLiteral("sale_price"))), 375.0);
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
