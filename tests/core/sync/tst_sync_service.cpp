#include "core/db/app_db.h"
#include "core/session/app_paths.h"
#include "core/session/secret_store.h"
#include "core/session/session.h"
#include "core/sync/sync_service.h"
#include "core/sync/sync_tables.h"
#include "server/service_harness.h"
#include "support/recording_proxy.h"
#include "support/store_contents.h"
#include "support/test_env.h"

#include <QDir>
#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

using namespace tovik;

namespace {

// One installation of the till: its own support folder, preferences, store and device id.
struct Installation {
    QTemporaryDir dir;
    std::unique_ptr<Session> session;
    std::unique_ptr<SyncService> sync;

    void signIn(const QJsonObject& signInResult, const QString& baseUrl)
    {
        AppPaths::setSupportDirForTesting(dir.path());
        QDir().mkpath(AppPaths::databasesDir());
        AppDb::setDatabaseFolder(AppPaths::databasesDir());
        const QJsonObject user = signInResult.value(QStringLiteral("user")).toObject();
        test::writePrefsFile(
            AppPaths::prefsFile(),
            {{QStringLiteral("user"), QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact))}});
        auto secrets = std::make_unique<MemorySecretStore>();
        secrets->write(QStringLiteral("token"), signInResult.value(QStringLiteral("token")).toString());
        session = test::loadedSession(std::move(secrets));
        session->setBaseUrl(baseUrl);
        sync = std::make_unique<SyncService>(*session);
        QVERIFY(session->signedIn());
    }

    AppDb& db() { return *session->db(); }

    void syncAndWait()
    {
        sync->syncNow();
        QVERIFY(sync->busy());
        QTRY_VERIFY_WITH_TIMEOUT(!sync->busy(), 30000);
    }
};

void addProducts(AppDb& db, int count, qint64 at)
{
    AppDb::Transaction tx(db);
    for (int i = 0; i < count; ++i)
        db.exec(
            QStringLiteral("INSERT INTO products (id, name, barcode, sale_price, updated_at) VALUES (?, ?, ?, ?, ?)"),
            {newId(), QStringLiteral("Item %1").arg(i), QStringLiteral("%1").arg(100000 + i), 10 + i, at});
    tx.commit();
}

int pushedRows(const test::RecordingProxy::Request& r, const QString& table)
{
    return QJsonDocument::fromJson(r.body)
        .object()
        .value(QStringLiteral("tables"))
        .toObject()
        .value(table)
        .toArray()
        .size();
}

} // namespace

class TestSyncService : public QObject {
    Q_OBJECT

    test::ServiceProcess m_service;
    test::RecordingProxy* m_proxy = nullptr;
    int m_phone = 0;

    // A new account, signed in on two installations (the second answers its new-device code).
    void twoDevices(Installation& a, Installation& b)
    {
        const QString phone = QStringLiteral("0300%1").arg(7000000 + ++m_phone);
        const test::Reply reg = m_service.registerAccount(phone, QStringLiteral("secret1"), QStringLiteral("dev-a"));
        QVERIFY2(reg.ok(), qPrintable(reg.message()));
        a.signIn(reg.json, m_proxy->baseUrl());
        test::Reply login = m_service.login(phone, QStringLiteral("secret1"), QStringLiteral("dev-b"));
        if (login.json.value(QStringLiteral("otp_required")).toBool())
            login = m_service.post(QStringLiteral("auth/login/verify"),
                                   {{QStringLiteral("request_id"), login.json.value(QStringLiteral("request_id"))},
                                    {QStringLiteral("code"), m_service.lastCode()}});
        QVERIFY2(login.ok(), qPrintable(login.message()));
        b.signIn(login.json, m_proxy->baseUrl());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        m_proxy = new test::RecordingProxy(this);
        m_proxy->setTarget(m_service.port());
    }

    void cleanup()
    {
        m_proxy->clear();
        m_proxy->onRequest({});
        m_proxy->setTarget(m_service.port());
        AppPaths::setSupportDirForTesting({});
    }

    void largePushGoesInBatchesAndReachesTheOtherDevice()
    {
        Installation a, b;
        twoDevices(a, b);
        addProducts(a.db(), 450, nowMs());
        a.sync->refreshPending(); // counted on the store's worker
        QTRY_COMPARE(a.sync->pending(), 450);

        QSignalSpy stored(&a.db(), &AppDb::changed);
        a.syncAndWait();
        // Its own rows did not come back in the pull of the same pass.
        QCOMPARE(stored.count(), 0);
        QVERIFY2(!a.sync->lastError(), qPrintable(a.sync->lastError().value_or(QString())));
        const auto pushes = m_proxy->requestsTo(QStringLiteral("/api/sync/push"));
        QCOMPARE(pushes.size(), 3);
        QCOMPARE(pushedRows(pushes[0], QStringLiteral("products")), 200);
        QCOMPARE(pushedRows(pushes[1], QStringLiteral("products")), 200);
        QCOMPARE(pushedRows(pushes[2], QStringLiteral("products")), 50);
        QCOMPARE(QJsonDocument::fromJson(pushes[0].body).object().value(QStringLiteral("tables")).toObject().size(),
                 12);
        QCOMPARE(a.sync->pending(), 0);
        QVERIFY(a.sync->lastSync());

        b.syncAndWait();
        QCOMPARE(b.db().scalar(QStringLiteral("SELECT count(*) FROM products")).toInt(), 450);
        QCOMPARE(test::syncedContents(b.db()), test::syncedContents(a.db()));
    }

    void pullIsPagedWithMore()
    {
        Installation a, b;
        twoDevices(a, b);
        {
            AppDb::Transaction tx(a.db());
            for (int i = 0; i < 650; ++i)
                a.db().exec(QStringLiteral("INSERT INTO customers (id, name, updated_at) VALUES (?, ?, ?)"),
                            {newId(), QStringLiteral("Customer %1").arg(i), nowMs()});
            tx.commit();
        }
        a.syncAndWait();
        m_proxy->clear();
        b.syncAndWait();
        const auto pulls = m_proxy->requestsTo(QStringLiteral("/api/sync/pull"));
        QCOMPARE(pulls.size(), 2);
        QVERIFY(pulls[0].query.contains("since%5Bcustomers%5D=0") || pulls[0].query.contains("since[customers]=0"));
        QVERIFY(!pulls[1].query.contains("since%5Bcustomers%5D=0&") && !pulls[1].query.contains("since[customers]=0&"));
        QCOMPARE(b.db().scalar(QStringLiteral("SELECT count(*) FROM customers")).toInt(), 650);
        const QJsonObject state =
            QJsonDocument::fromJson(b.session->prefs().getString(QStringLiteral("sync_state"))->toUtf8()).object();
        QCOMPARE(state.size(), 13); // every table's cursor and the name of this copy of the file
        QVERIFY(!state.value(QStringLiteral("origin")).toString().isEmpty());
        QVERIFY(state.value(QStringLiteral("customers")).toDouble() > 0);
    }

    void newerEditWinsOnBothSides()
    {
        Installation a, b;
        twoDevices(a, b);
        const QString id = newId();
        a.db().exec(
            QStringLiteral("INSERT INTO products (id, name, sale_price, updated_at) VALUES (?, 'Tea', 100, 1000)"),
            {id});
        a.syncAndWait();
        b.syncAndWait();
        // Both edit offline; the later edit (on B) must win everywhere.
        a.db().exec(QStringLiteral("UPDATE products SET sale_price = 110, updated_at = 2000, synced = 0 WHERE id = ?"),
                    {id});
        b.db().exec(QStringLiteral("UPDATE products SET sale_price = 120, updated_at = 3000, synced = 0 WHERE id = ?"),
                    {id});
        b.syncAndWait();
        a.syncAndWait();
        b.syncAndWait();
        for (Installation* d : {&a, &b})
            QCOMPARE(num0(d->db().scalar(QStringLiteral("SELECT sale_price FROM products WHERE id = ?"), {id})), 120.0);
        QCOMPARE(test::syncedContents(a.db()), test::syncedContents(b.db()));
    }

    // An empty column (a product without its own tax rate, a stock move without a reference)
    // must arrive empty, not as an empty text that other code reads as 0.
    void emptyColumnsArriveEmpty()
    {
        Installation a, b;
        twoDevices(a, b);
        const QString id = newId();
        a.db().saveProduct({{QStringLiteral("id"), id}, {QStringLiteral("name"), QStringLiteral("Tea")}}, true, 5);
        a.syncAndWait();
        b.syncAndWait();
        for (Installation* d : {&a, &b}) {
            QVERIFY(
                d->db().scalar(QStringLiteral("SELECT tax_rate IS NULL FROM products WHERE id = ?"), {id}).toBool());
            QVERIFY(d->db()
                        .scalar(QStringLiteral("SELECT ref_id IS NULL FROM stock_moves WHERE product_id = ?"), {id})
                        .toBool());
        }
        QCOMPARE(test::syncedContents(a.db()), test::syncedContents(b.db()));
    }

    void rowEditedDuringThePushStaysUnsent()
    {
        Installation a, b;
        twoDevices(a, b);
        const QString id = newId();
        a.db().exec(QStringLiteral("INSERT INTO customers (id, name, updated_at) VALUES (?, 'Bilal', 1000)"), {id});
        bool edited = false;
        m_proxy->onRequest([&](const test::RecordingProxy::Request& r) {
            if (r.path == QLatin1String("/api/sync/push") && !edited) {
                edited = true;
                a.db().exec(QStringLiteral(
                                "UPDATE customers SET name = 'Bilal Khan', updated_at = 1001, synced = 0 WHERE id = ?"),
                            {id});
            }
        });
        a.syncAndWait();
        // The edit was read by the next push request of the same pass.
        QCOMPARE(m_proxy->requestsTo(QStringLiteral("/api/sync/push")).size(), 2);
        QCOMPARE(a.sync->pending(), 0);
        b.syncAndWait();
        QCOMPARE(b.db().scalar(QStringLiteral("SELECT name FROM customers WHERE id = ?"), {id}).toString(),
                 QStringLiteral("Bilal Khan"));
    }

    void offlineKeepsWorkingAndCatchesUp()
    {
        Installation a, b;
        twoDevices(a, b);
        m_proxy->setTarget(0); // the service is gone
        addProducts(a.db(), 3, nowMs());
        a.syncAndWait();
        QVERIFY(!a.sync->lastError()); // offline is not an error
        QCOMPARE(a.sync->pending(), 3);
        QVERIFY(!a.sync->lastSync());
        m_proxy->setTarget(m_service.port());
        a.syncAndWait();
        QCOMPARE(a.sync->pending(), 0);
        b.syncAndWait();
        QCOMPARE(b.db().scalar(QStringLiteral("SELECT count(*) FROM products")).toInt(), 3);
    }

    // A pass that brings nothing new tells the session's listeners (the root, the home screen)
    // nothing, so the screen is not rebuilt after every sale.
    void aQuietPassRebuildsNothing()
    {
        Installation a, b;
        twoDevices(a, b);
        a.db().exec(QStringLiteral(
            "INSERT INTO staff (id, name, perms, active, updated_at) VALUES ('s1', 'Kamran', 'sell', 1, 1000)"));
        a.syncAndWait();
        a.syncAndWait();
        QSignalSpy rebuilt(a.session.get(), &Session::changed);
        addProducts(a.db(), 2, nowMs());
        a.syncAndWait();
        QVERIFY2(!a.sync->lastError(), qPrintable(a.sync->lastError().value_or(QString())));
        QCOMPARE(rebuilt.count(), 0);
    }

    void staffDeletedElsewhereLocksTheTill()
    {
        Installation a, b;
        twoDevices(a, b);
        const QString id = newId();
        a.db().exec(
            QStringLiteral(
                "INSERT INTO staff (id, name, perms, active, updated_at) VALUES (?, 'Kamran', 'sell', 1, 1000)"),
            {id});
        a.syncAndWait();
        b.syncAndWait();
        QVERIFY(b.session->hasStaff());
        b.session->unlock(id);
        QVERIFY(b.session->unlocked());
        a.db().exec(
            QStringLiteral("UPDATE staff SET deleted = 1, active = 0, updated_at = 2000, synced = 0 WHERE id = ?"),
            {id});
        a.syncAndWait();
        b.syncAndWait();
        QVERIFY(!b.session->unlocked());
        QVERIFY(!b.session->operatorRow());
    }

    void settingsTravelToThePreferences()
    {
        Installation a, b;
        twoDevices(a, b);
        a.session->setPref(QStringLiteral("shop_name"), QStringLiteral("Bilal Traders"));
        a.session->setPref(QStringLiteral("tax_rate"), QStringLiteral("17"));
        a.syncAndWait();
        b.syncAndWait();
        QCOMPARE(b.session->shopName(), QStringLiteral("Bilal Traders"));
        QCOMPARE(b.session->taxRate(), 17.0);
    }

    void storeFailingAfterThePullIsReportedNotThrown()
    {
        // The pass ends in a slot of the network's answer; a store error there must become the
        // pass's error, not an exception through the event loop that ends the program.
        Installation a, b;
        twoDevices(a, b);
        a.syncAndWait();
        // The staff list (read once the pull is stored) fails; pushing and pulling do not.
        a.db().exec(QStringLiteral("ALTER TABLE staff DROP COLUMN deleted"));
        a.syncAndWait();
        QVERIFY(a.sync->lastError().has_value());
        QVERIFY2(a.sync->lastError()->contains(QStringLiteral("deleted")), qPrintable(*a.sync->lastError()));
        a.db().exec(QStringLiteral("ALTER TABLE staff ADD COLUMN deleted INTEGER DEFAULT 0"));
        a.syncAndWait();
        QVERIFY(!a.sync->lastError());
    }
};

QTEST_GUILESS_MAIN(TestSyncService)
#include "tst_sync_service.moc"
