// The 20,000-product catalogue from one till to a fresh one, both as the app does it: till A
// pushes with its SyncService, till B (a second sign-in of the account) pulls with its own,
// through a local account service. Prints each pass beside its floor: the same rows read from
// one plain SQLite table and written to another, each in one transaction (a pass reads the
// rows from one store and writes them to the next), and the ratio floor / figure (1 = as fast
// as plain SQL). The pull is also set beside the floor of its own result: the rows written by
// plain SQL into a till's products table, with the indexes and triggers a till keeps there.
#include "core/db/app_db.h"
#include "core/session/app_paths.h"
#include "core/session/session.h"
#include "core/sync/sync_service.h"
#include "local_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace tovik;

namespace {

constexpr int kProducts = 20000;

QString s(const char* text) { return QString::fromUtf8(text); }

// One installation: its own support folder, preferences and store.
struct Till {
    QString folder;
    std::unique_ptr<Session> session;
    std::unique_ptr<SyncService> sync;

    Till(const QString& dir, const QJsonObject& signIn, const QString& base) : folder(dir)
    {
        use();
        bench::writeSignedInUser(signIn);
        session = bench::signedInSession(signIn, base);
        sync = std::make_unique<SyncService>(*session);
    }
    void use()
    {
        AppPaths::setSupportDirForTesting(folder);
        QDir().mkpath(AppPaths::databasesDir());
        AppDb::setDatabaseFolder(AppPaths::databasesDir());
    }
    double passSeconds()
    {
        QElapsedTimer t;
        t.start();
        // The event loop waits as the app's does, rather than polling.
        QEventLoop loop;
        QObject::connect(sync.get(), &SyncService::changed, &loop, [this, &loop] {
            if (!sync->busy())
                loop.quit();
        });
        sync->syncNow();
        if (sync->busy())
            loop.exec();
        if (sync->lastError())
            std::fprintf(stderr, "sync failed: %s\n", qPrintable(*sync->lastError()));
        return t.nsecsElapsed() / 1e9;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    bench::LocalService service(dir);
    if (!service.started())
        return 1;
    const QString base = service.base();
    const QJsonObject a = service.registerShop(s("till-a"));
    const QJsonObject b = service.signIn(s("till-b"), s("Till B"));
    if (a.value(s("token")).toString().isEmpty() || b.value(s("token")).toString().isEmpty()) {
        std::fprintf(stderr, "could not sign in two tills\n");
        return 1;
    }

    Till tillA(dir.filePath(s("a")), a, base);
    {
        AppDb& db = *tillA.session->db();
        AppDb::Transaction tx(db);
        for (int i = 0; i < kProducts; ++i)
            db.exec(s("INSERT INTO products (id, name, barcode, category, sale_price, purchase_price, updated_at) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                    {newId(), QStringLiteral("Product %1").arg(i), QStringLiteral("%1").arg(8900000000000LL + i),
                     QStringLiteral("Category %1").arg(i % 200), 100.0 + i % 50, 80.0, nowMs()});
        tx.commit();
    }
    const double push = tillA.passSeconds();
    const SyncService::PassTimes pushTimes = tillA.sync->lastPush();
    Till tillB(dir.filePath(s("b")), b, base);
    const double pull = tillB.passSeconds();
    const SyncService::PassTimes pullTimes = tillB.sync->lastPull();
    const int got = tillB.session->db()->scalar(s("SELECT COUNT(*) FROM products")).toInt();

    // The floor: the same rows into and out of a plain table, in one transaction. Beside it the
    // floor of the same result: the rows written by plain SQL into a till's own products table
    // (its indexes, and the stock copy its triggers keep), which is where a pull puts them.
    double floorWrite = 0, floorRead = 0, floorTill = 0;
    {
        auto db = AppDb::openFile(dir.filePath(s("floor.db")), s("floor"));
        db->exec(s("CREATE TABLE plain (id TEXT PRIMARY KEY, name TEXT, barcode TEXT, category TEXT, sale_price REAL, "
                   "purchase_price REAL, updated_at INTEGER)"));
        // `perStatement` rows to a statement, prepared once.
        const auto write = [&](const QString& table, int perStatement) {
            QElapsedTimer t;
            t.start();
            AppDb::Transaction tx(*db);
            QStringList values;
            for (int i = 0; i < perStatement; ++i)
                values << s("(?, ?, ?, ?, ?, ?, ?)");
            QSqlQuery q(db->connection());
            q.prepare(QStringLiteral("INSERT INTO %1 (id, name, barcode, category, sale_price, purchase_price, "
                                     "updated_at) VALUES %2")
                          .arg(table, values.join(s(", "))));
            for (int i = 0; i < kProducts;) {
                for (int k = 0; k < perStatement; ++k, ++i) {
                    q.addBindValue(newId());
                    q.addBindValue(QStringLiteral("Product %1").arg(i));
                    q.addBindValue(QStringLiteral("%1").arg(8900000000000LL + i));
                    q.addBindValue(QStringLiteral("Category %1").arg(i % 200));
                    q.addBindValue(100.0 + i % 50);
                    q.addBindValue(80.0);
                    q.addBindValue(nowMs());
                }
                q.exec();
            }
            tx.commit();
            return t.nsecsElapsed() / 1e9;
        };
        floorWrite = write(s("plain"), 1);
        floorTill = write(s("products"), 50); // 20,000 is a multiple of 50
        QElapsedTimer t;
        t.start();
        db->select(s("SELECT * FROM plain"));
        floorRead = t.nsecsElapsed() / 1e9;
    }
    const double floor = floorWrite + floorRead;
    std::printf("catalogue of %d products, till to till through the service (floor: plain read %.3f s + write "
                "%.3f s):\n",
                kProducts, floorRead, floorWrite);
    std::printf("  push pass (till A)  %6.2f s  %8.0f rows/s   floor %.2f s   ratio %.2fx of plain SQL\n", push,
                kProducts / push, floor, floor / push);
    std::printf("  pull pass (till B)  %6.2f s  %8.0f rows/s   floor %.2f s   ratio %.2fx of plain SQL   (%d rows "
                "arrived)\n",
                pull, kProducts / pull, floor, floor / pull, got);
    const double floorPull = floorRead + floorTill;
    std::printf("  pull pass beside the same result by plain SQL (read + write into a till's products table %.3f s): "
                "floor %.2f s, ratio %.2fx; the till's share %.2fx\n",
                floorTill, floorPull, floorPull / pull,
                floorPull / std::max(1e-9, (pullTimes.storeNs + pullTimes.decodeNs) / 1e9));
    // The till's share is its own work (reading, encoding, decoding, writing; the pull decodes
    // beside the store, so its share can pass its wall time); the rest of the phase it waited for
    // the service's answers with nothing of its own to do.
    auto share = [floor](const char* what, const SyncService::PassTimes& t) {
        const double wall = t.wallNs / 1e9, store = t.storeNs / 1e9, decode = t.decodeNs / 1e9;
        const double till = store + decode;
        std::printf("  %s  %6.2f s: in the till %.2f s (store %.2f s, decoding %.2f s; ratio %.2fx of plain SQL), "
                    "waiting for the service at least %.2f s (%d requests, %.2f s from sending to the answer)\n",
                    what, wall, till, store, decode, till > 0 ? floor / till : 0.0, std::max(0.0, wall - till),
                    t.requests, t.requestNs / 1e9);
    };
    share("push", pushTimes);
    share("pull", pullTimes);
    tillA.session.reset();
    tillB.session.reset();
    AppPaths::setSupportDirForTesting({});
    return got == kProducts ? 0 : 1;
}
