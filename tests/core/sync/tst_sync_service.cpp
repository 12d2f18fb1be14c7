#include "core/cart/cart_line.h"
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
#include <algorithm>

using namespace tovik;

namespace {

// One installation of the till: its own support folder, preferences, store and device id.
struct Installation {
    QTemporaryDir dir;
    std::unique_ptr<Session> session;
    std::unique_ptr<SyncService> sync;
    QString token;
    QString baseUrl;

    void signIn(const QJsonObject& signInResult, const QString& url)
    {
        AppPaths::setSupportDirForTesting(dir.path());
        QDir().mkpath(AppPaths::databasesDir());
        AppDb::setDatabaseFolder(AppPaths::databasesDir());
        const QJsonObject user = signInResult.value(QStringLiteral("user")).toObject();
        test::writePrefsFile(
            AppPaths::prefsFile(),
            {{QStringLiteral("user"), QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact))}});
        token = signInResult.value(QStringLiteral("token")).toString();
        baseUrl = url;
        start();
    }

    // The app starting again on this installation's folder, preferences and token.
    void start()
    {
        AppPaths::setSupportDirForTesting(dir.path());
        AppDb::setDatabaseFolder(AppPaths::databasesDir());
        auto secrets = std::make_unique<MemorySecretStore>();
        secrets->write(QStringLiteral("token"), token);
        session = test::loadedSession(std::move(secrets));
        session->setBaseUrl(baseUrl);
        sync = std::make_unique<SyncService>(*session);
        QVERIFY(session->signedIn());
    }

    void quit()
    {
        sync.reset();
        session.reset();
    }

    QStringList storeFiles() const
    {
        return QDir(dir.filePath(QStringLiteral("databases"))).entryList({QStringLiteral("pos_*")}, QDir::Files);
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

    QString m_accountPhone;

    // A new account, signed in on two installations (the second answers its new-device code).
    void twoDevices(Installation& a, Installation& b)
    {
        m_accountPhone = QStringLiteral("0300%1").arg(7000000 + ++m_phone);
        const test::Reply reg =
            m_service.registerAccount(m_accountPhone, QStringLiteral("secret1"), QStringLiteral("dev-a"));
        QVERIFY2(reg.ok(), qPrintable(reg.message()));
        a.signIn(reg.json, m_proxy->baseUrl());
        anotherDevice(b, QStringLiteral("dev-b"));
    }

    // One more installation on the account of the last `twoDevices`.
    void anotherDevice(Installation& c, const QString& device)
    {
        test::Reply login = m_service.login(m_accountPhone, QStringLiteral("secret1"), device);
        if (login.json.value(QStringLiteral("otp_required")).toBool())
            login = m_service.post(QStringLiteral("auth/login/verify"),
                                   {{QStringLiteral("request_id"), login.json.value(QStringLiteral("request_id"))},
                                    {QStringLiteral("code"), m_service.lastCode()}});
        QVERIFY2(login.ok(), qPrintable(login.message()));
        c.signIn(login.json, m_proxy->baseUrl());
    }

    // The service's database files copied aside, or put back (the service stopped meanwhile).
    void copyServiceData(const QString& from, const QString& to)
    {
        QDir().mkpath(to);
        for (const QString& f : QDir(to).entryList({QStringLiteral("accounts.db*")}, QDir::Files))
            QFile::remove(QDir(to).filePath(f));
        for (const QString& f : QDir(from).entryList({QStringLiteral("accounts.db*")}, QDir::Files))
            QVERIFY(QFile::copy(QDir(from).filePath(f), QDir(to).filePath(f)));
    }

    void restartService(const std::function<void()>& whileStopped = {})
    {
        const QString db = m_service.db();
        m_service.stop();
        if (whileStopped)
            whileStopped();
        QVERIFY(m_service.start(db));
        m_proxy->setTarget(m_service.port());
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

    // Pages that arrive while the store writes go in together with the next; the open lists are
    // told once the rows are committed; the pass keeps where its time went.
    void pagesArrivingDuringAStoreGoTogether()
    {
        Installation a, b;
        twoDevices(a, b);
        addProducts(a.db(), 2600, nowMs());
        a.syncAndWait();
        QCOMPARE(a.sync->lastPush().requests, 13);
        QVERIFY(a.sync->lastPush().storeNs > 0);
        QVERIFY(a.sync->lastPush().wallNs >= a.sync->lastPush().requestNs);
        const QString count = QStringLiteral("SELECT count(*) FROM products");
        QList<int> seen;
        const auto watch = connect(&b.db(), &AppDb::changed, this, [&] { seen << b.db().scalar(count).toInt(); });
        b.syncAndWait();
        disconnect(watch);
        QVERIFY2(!b.sync->lastError(), qPrintable(b.sync->lastError().value_or(QString())));
        QCOMPARE(b.db().scalar(count).toInt(), 2600);
        QVERIFY(!seen.isEmpty());
        QVERIFY(seen.first() > 0); // the rows are there when the lists are told
        QVERIFY(std::is_sorted(seen.cbegin(), seen.cend()));
        QCOMPARE(seen.last(), 2600);
        QVERIFY(b.sync->lastPull().requests >= 3); // pages of 1,000 rows
        QVERIFY(b.sync->lastPull().decodeNs > 0);
        QCOMPARE(b.db().syncState().value(QStringLiteral("cursor:products")).isEmpty(), false);
        QCOMPARE(test::syncedContents(b.db()), test::syncedContents(a.db()));
    }

    void pullIsPagedWithMore()
    {
        Installation a, b;
        twoDevices(a, b);
        {
            AppDb::Transaction tx(a.db());
            for (int i = 0; i < 1300; ++i)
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
        QCOMPARE(b.db().scalar(QStringLiteral("SELECT count(*) FROM customers")).toInt(), 1300);
        // The cursors live in the file they describe, not in the preferences.
        const QHash<QString, QString> state = b.db().syncState();
        QCOMPARE(state.size(), 13); // every table's cursor and the name of this copy of the file
        QVERIFY(!state.value(QStringLiteral("origin")).isEmpty());
        QVERIFY(state.value(QStringLiteral("cursor:customers")).toLongLong() > 0);
        QVERIFY(!b.session->prefs().contains(QStringLiteral("sync_state")));
    }

    // The next page is asked for while one is being stored: when that request is lost, the
    // pages before it are still stored and their cursors saved, and the next pass goes on
    // from there.
    void lostPageKeepsThePagesBefore()
    {
        Installation a, b;
        twoDevices(a, b);
        {
            AppDb::Transaction tx(a.db());
            for (int i = 0; i < 2500; ++i)
                a.db().exec(QStringLiteral("INSERT INTO customers (id, name, updated_at) VALUES (?, ?, ?)"),
                            {newId(), QStringLiteral("Customer %1").arg(i), nowMs()});
            tx.commit();
        }
        a.syncAndWait();
        m_proxy->clear();
        int pulls = 0;
        m_proxy->onRequest([&](const test::RecordingProxy::Request& r) {
            if (r.path == QStringLiteral("/api/sync/pull") && ++pulls == 3) {
                m_proxy->setTarget(0); // the service goes away before the third page
                m_service.stop();
            }
        });
        b.syncAndWait();
        QVERIFY(!b.sync->lastError()); // offline is not an error
        QVERIFY(!b.sync->lastSync());
        QCOMPARE(b.db().scalar(QStringLiteral("SELECT count(*) FROM customers")).toInt(), 2000);
        const auto cursor = [&b] { return b.db().syncState().value(QStringLiteral("cursor:customers")).toLongLong(); };
        const qint64 saved = cursor();
        QVERIFY(saved > 0);

        m_proxy->onRequest({});
        QVERIFY(m_service.start()); // the same file, so the account and its rows are still there
        m_proxy->setTarget(m_service.port());
        m_proxy->clear();
        b.syncAndWait();
        QVERIFY(b.sync->lastSync());
        QCOMPARE(b.db().scalar(QStringLiteral("SELECT count(*) FROM customers")).toInt(), 2500);
        const auto again = m_proxy->requestsTo(QStringLiteral("/api/sync/pull"));
        QVERIFY(!again.isEmpty());
        const QByteArray from = "since%5Bcustomers%5D=" + QByteArray::number(saved) + '&';
        QVERIFY(again[0].query.contains(from));
        QVERIFY(cursor() > saved);
        QCOMPARE(test::syncedContents(b.db()), test::syncedContents(a.db()));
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

    // The cursors describe the file they are kept in: a till whose file was lost, or put back
    // from an older copy behind the app's back, pulls what that file lacks.
    void aLostOrOlderStoreFilePullsWhatItLacks_data()
    {
        QTest::addColumn<bool>("lost");
        QTest::newRow("file lost") << true;
        QTest::newRow("older copy put back") << false;
    }

    void aLostOrOlderStoreFilePullsWhatItLacks()
    {
        QFETCH(bool, lost);
        Installation a, b;
        twoDevices(a, b);
        addProducts(a.db(), 60, nowMs());
        a.syncAndWait();
        b.syncAndWait();
        QCOMPARE(b.db().scalar(QStringLiteral("SELECT count(*) FROM products")).toInt(), 60);
        QTemporaryDir older;
        b.quit();
        for (const QString& f : b.storeFiles())
            QVERIFY(QFile::copy(b.dir.filePath(QStringLiteral("databases/") + f), older.filePath(f)));
        b.start();
        addProducts(a.db(), 40, nowMs());
        a.syncAndWait();
        b.syncAndWait();
        QCOMPARE(b.db().scalar(QStringLiteral("SELECT count(*) FROM products")).toInt(), 100);

        b.quit();
        for (const QString& f : b.storeFiles())
            QVERIFY(QFile::remove(b.dir.filePath(QStringLiteral("databases/") + f)));
        if (!lost)
            for (const QString& f : QDir(older.path()).entryList(QDir::Files))
                QVERIFY(QFile::copy(older.filePath(f), b.dir.filePath(QStringLiteral("databases/") + f)));
        b.start();
        b.syncAndWait();
        QVERIFY2(!b.sync->lastError(), qPrintable(b.sync->lastError().value_or(QString())));
        QCOMPARE(b.db().scalar(QStringLiteral("SELECT count(*) FROM products")).toInt(), 100);
        QCOMPARE(test::syncedContents(b.db()), test::syncedContents(a.db()));
    }

    // The service put back from an older backup: the tills hand back what it lost, and later
    // rows reach every till, also when one till pushes before the other pulls.
    void aServiceBackUpFromAnOlderCopyGetsEverythingBack()
    {
        Installation a, b;
        twoDevices(a, b);
        addProducts(a.db(), 60, nowMs());
        a.syncAndWait();
        QTemporaryDir backup;
        restartService([&] { copyServiceData(m_service.dir(), backup.path()); });
        addProducts(a.db(), 30, nowMs());
        const Row tea = a.db().productByBarcode(QStringLiteral("100000")).value_or(Row{});
        QVERIFY(!tea.isEmpty());
        a.db().completeSale(QString(), QString(), {CartLine::fromProduct(tea)}, QStringLiteral("Cash"), false, 0, 20,
                            0);
        a.syncAndWait();
        b.syncAndWait();
        QCOMPARE(b.db().scalar(QStringLiteral("SELECT count(*) FROM products")).toInt(), 90);

        restartService([&] { copyServiceData(backup.path(), m_service.dir()); });
        addProducts(b.db(), 5, nowMs()); // B pushes first, moving the positions on
        b.syncAndWait();
        a.syncAndWait();
        b.syncAndWait();
        for (Installation* t : {&a, &b}) {
            QVERIFY2(!t->sync->lastError(), qPrintable(t->sync->lastError().value_or(QString())));
            QTRY_VERIFY_WITH_TIMEOUT(!t->sync->busy(), 30000); // the pass that sends everything again
        }
        a.syncAndWait();
        b.syncAndWait();
        Installation c;
        anotherDevice(c, QStringLiteral("dev-c"));
        c.syncAndWait();
        QCOMPARE(c.db().scalar(QStringLiteral("SELECT count(*) FROM products")).toInt(), 95);
        QCOMPARE(c.db().scalar(QStringLiteral("SELECT count(*) FROM sales")).toInt(), 1);
        QCOMPARE(test::syncedContents(a.db()), test::syncedContents(c.db()));
        QCOMPARE(test::syncedContents(b.db()), test::syncedContents(c.db()));
    }

    // Rows the service took but no pull of this till has passed yet (its pull failed) are lost
    // when the service is put back from an older backup: the position of its last push finds it.
    void pushedRowsNoPullPassedComeBackAfterARestore()
    {
        Installation a, b;
        twoDevices(a, b);
        addProducts(a.db(), 10, nowMs());
        a.syncAndWait();
        b.syncAndWait();
        QTemporaryDir backup;
        restartService([&] { copyServiceData(m_service.dir(), backup.path()); });
        addProducts(a.db(), 5, nowMs());
        // The network goes as the pull starts.
        m_proxy->onRequest([this](const test::RecordingProxy::Request& r) {
            if (r.path.endsWith(QLatin1String("sync/pull")))
                QMetaObject::invokeMethod(
                    this, [this] { m_proxy->setTarget(0); }, Qt::QueuedConnection);
        });
        a.syncAndWait();
        m_proxy->onRequest({});
        QCOMPARE(a.sync->pending(), 0); // the push went through, the pull did not

        restartService([&] { copyServiceData(backup.path(), m_service.dir()); });
        a.syncAndWait();
        QTRY_VERIFY_WITH_TIMEOUT(!a.sync->busy(), 30000); // the pass that sends everything again
        QVERIFY2(!a.sync->lastError(), qPrintable(a.sync->lastError().value_or(QString())));
        b.syncAndWait();
        QCOMPARE(b.db().scalar(QStringLiteral("SELECT count(*) FROM products")).toInt(), 15);
    }

    // Rows too long for one request of 200 go in several smaller ones.
    void longRowsGoInRequestsTheServiceTakes()
    {
        Installation a, b;
        twoDevices(a, b);
        const QString description = QString(50000, QLatin1Char('x'));
        {
            AppDb::Transaction tx(a.db());
            for (int i = 0; i < 200; ++i)
                a.db().exec(QStringLiteral("INSERT INTO products (id, name, description, sale_price, updated_at) "
                                           "VALUES (?, ?, ?, 5, ?)"),
                            {newId(), QStringLiteral("Long %1").arg(i), description, nowMs()});
            tx.commit();
        }
        a.syncAndWait();
        QVERIFY2(!a.sync->lastError(), qPrintable(a.sync->lastError().value_or(QString())));
        QCOMPARE(a.sync->pending(), 0);
        const auto pushes = m_proxy->requestsTo(QStringLiteral("/api/sync/push"));
        QVERIFY(pushes.size() >= 10);
        for (const auto& p : pushes)
            QVERIFY(p.body.size() <= SyncService::kPushBytes);
        b.syncAndWait();
        QCOMPARE(
            b.db().scalar(QStringLiteral("SELECT count(*) FROM products WHERE length(description) = 50000")).toInt(),
            200);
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
