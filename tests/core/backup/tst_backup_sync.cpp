// A till restores an older copy of its store, then syncs: it ends up agreeing with the
// service and the shop's other till, and only what it had never sent is gone.
#include "core/backup/backup_service.h"
#include "core/cart/cart_line.h"
#include "core/db/app_db.h"
#include "core/session/app_paths.h"
#include "core/session/auth_result.h"
#include "core/session/secret_store.h"
#include "core/session/session.h"
#include "core/sync/sync_service.h"
#include "server/service_harness.h"
#include "support/store_contents.h"
#include "support/test_env.h"

#include <QDir>
#include <QtTest>

using namespace tovik;

namespace {

// Turns a callback-style call into a blocking one. qWaitFor keeps the event loop running while it
// polls, so replies can arrive; after 30 seconds without an answer the caller gets timedOut
// instead of a hung test.
template <typename R, typename Op> R await(Op op, R timedOut)
{
    std::optional<R> out;
    op([&out](const R& r) { out = r; });
    if (!QTest::qWaitFor([&out] { return out.has_value(); }, 30000))
        return timedOut;
    return *out;
}

AuthResult auth(const std::function<void(AuthCallback)>& op)
{
    return await<AuthResult>(op, AuthResult{ApiException(QStringLiteral("timed out"), QStringLiteral("t")), {}, {}});
}

// One shop device with its own folder, session and services. The order of the members matters:
// they are destroyed from the bottom up, so the two services go before the session they were built
// on, and the folder goes last.
struct Till {
    QTemporaryDir dir;
    std::unique_ptr<Session> session;
    std::unique_ptr<SyncService> sync;
    std::unique_ptr<BackupService> backups;

    // The support folder and the database folder are settings of the whole process, and both tills
    // live in one process. Call this before a till works with its files whenever the other till
    // may have run since, or it would work in the other one's folder.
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
        backups = std::make_unique<BackupService>(*session);
    }
    AppDb& db() { return *session->db(); }
    void syncAndWait()
    {
        use();
        sync->syncNow();
        QTRY_VERIFY_WITH_TIMEOUT(!sync->busy(), 30000);
        QVERIFY2(!sync->lastError(), qPrintable(sync->lastError().value_or(QString())));
    }
    // Reads the product from this till's own store, so the product must already have been saved or
    // synced there: an empty result would be dereferenced. The 10000 tendered covers the largest
    // sale here, 4 x 300 = 1200.
    QString sell(const QString& productId, double qty)
    {
        use();
        CartLine line =
            CartLine::fromProduct(*db().selectOne(QStringLiteral("SELECT * FROM products WHERE id = ?"), {productId}));
        line.qty = qty;
        return db()
            .completeSale(QString(), QString(), {line}, QStringLiteral("Cash"), false, 0, 10000, 0)
            .value(QStringLiteral("id"))
            .toString();
    }
    bool hasSale(const QString& id)
    {
        return db().selectOne(QStringLiteral("SELECT id FROM sales WHERE id = ?"), {id}).has_value();
    }
};

} // namespace

class TestBackupSync : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this after a failed test too, so the process-wide folder override does not
    // outlive the tills' temporary folders.
    void cleanup() { AppPaths::setSupportDirForTesting({}); }

    void restoreThenSyncConverges()
    {
        test::ServiceProcess service;
        QVERIFY(service.start());
        QString base = service.base();
        base.chop(1);
        const QString phone = QStringLiteral("0300-5550001");

        Till a;
        a.start(base);
        AuthResult r = auth([&](AuthCallback done) {
            a.session->registerAccount(QString(), QStringLiteral("Asad"), QStringLiteral("secret1"), phone,
                                       QStringLiteral("Asad Store"), nullptr, done);
        });
        QVERIFY(r.ok());
        // The service may or may not ask for a code. When it does, r is replaced by the outcome of
        // the second step, so the check below judges the finished registration either way.
        if (r.challenge) {
            const OtpChallengePtr c = r.challenge;
            r = auth([&](AuthCallback done) { a.session->verifyOtp(c, service.lastCode(), nullptr, done); });
        }
        QVERIFY(r.ok() && a.session->signedIn());
        Till b;
        b.start(base);
        r = auth([&](AuthCallback done) { b.session->login(phone, QStringLiteral("secret1"), nullptr, done); });
        QVERIFY(r.ok());
        if (r.challenge) {
            const OtpChallengePtr c = r.challenge;
            r = auth([&](AuthCallback done) { b.session->verifyOtp(c, service.lastCode(), nullptr, done); });
        }
        QVERIFY(r.ok() && b.session->signedIn());

        a.use();
        const QString tea = newId();
        a.db().saveProduct({{QStringLiteral("id"), tea},
                            {QStringLiteral("name"), QStringLiteral("Tea")},
                            {QStringLiteral("sale_price"), 300.0}},
                           true, 50);
        const QString first = a.sell(tea, 1);
        // Till a must sync first: its product has to reach the service before b can fetch it, and
        // b sells that product further down.
        a.syncAndWait();
        b.syncAndWait();

        // The copy, then work that reaches the service, then one sale that never does.
        a.use();
        QTemporaryDir usb;
        // Taken when the store holds the first sale but not yet the second. That is why, after the
        // restore, the first must be there and the second must not.
        const BackupOutcome copy = await<BackupOutcome>(
            [&](BackupService::Done d) { a.backups->backUpTo(usb.path(), nullptr, std::move(d)); }, {});
        QVERIFY2(copy.error.isEmpty(), qPrintable(copy.error));
        const QString sent = a.sell(tea, 2);
        a.syncAndWait();
        b.use();
        const QString fromB = b.sell(tea, 3);
        b.syncAndWait();
        a.use();
        // No sync may come between this sale and the restore, or it would reach the service and
        // come back afterwards.
        const QString unsent = a.sell(tea, 4);

        const BackupOutcome checked = await<BackupOutcome>(
            [&](BackupService::Done d) { a.backups->checkRestore(copy.path, nullptr, std::move(d)); }, {});
        QVERIFY2(checked.error.isEmpty(), qPrintable(checked.error));
        QVERIFY(checked.pending >= 1); // the sale that never left, named before anything is replaced
        QCOMPARE(a.backups->restore(checked), QString());
        QVERIFY(a.hasSale(first));
        QVERIFY(!a.hasSale(sent));

        a.syncAndWait();
        b.syncAndWait();
        a.use();
        // The restore removed this sale from the till that made it, so only the service can have
        // given it back.
        QVERIFY(a.hasSale(sent));
        QVERIFY(a.hasSale(fromB));
        QVERIFY(!a.hasSale(unsent));
        QCOMPARE(a.db().pendingCount(), 0);
        // Read while a's folder is still the current one; the comparison follows after the switch
        // to b.
        const auto onA = test::syncedContents(a.db());
        b.use();
        QVERIFY(!b.hasSale(unsent));
        QCOMPARE(onA, test::syncedContents(b.db()));
    }
};

QTEST_MAIN(TestBackupSync)
#include "tst_backup_sync.moc"
