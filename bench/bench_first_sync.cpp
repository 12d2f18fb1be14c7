// The first sync of a large shop that has sent nothing yet (a file from before sync, a till
// offline for weeks): every row of a copy of bench_store's shop goes to a fresh local account
// service with the real SyncService, as the app does it. Prints the rows sent in each window
// of ten seconds (a first sync that rescans what it sent slows as it goes; a linear one keeps
// its pace), the whole pass beside its floor (the same rows read from the file and written to
// one plain table, each in one transaction), and how many rows the pass pulled back (its own
// rows must not come back).
//
//   bench_first_sync SHOP_FOLDER          (SHOP_FOLDER holds bench_store's pos_1.db)
#include "core/db/app_db.h"
#include "core/sync/sync_service.h"
#include "core/sync/sync_tables.h"
#include "local_service.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace tovik;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Every synced row of the file read once and written into one plain table as its JSON text
// (made by SQLite itself), in one transaction: the least a first sync must do on this machine.
double floorSeconds(const QString& shopFile, const QString& scratch, qint64& rows)
{
    auto db = AppDb::openFile(scratch, s("floor"));
    db->exec(s("CREATE TABLE plain (tbl TEXT, id TEXT, data TEXT, PRIMARY KEY (tbl, id))"));
    db->exec(s("ATTACH DATABASE ? AS shop"), {shopFile});
    QElapsedTimer t;
    t.start();
    AppDb::Transaction tx(*db);
    for (const SyncTable& table : syncTables()) {
        QStringList pairs;
        for (const QString& c : table.columns)
            pairs << QStringLiteral("'%1', %1").arg(c);
        // Names from the fixed list of synced tables.
        db->exec(QStringLiteral("INSERT INTO plain SELECT '%1', id, json_object(%2) FROM shop.%1")
                     .arg(table.name, pairs.join(QStringLiteral(", "))));
    }
    tx.commit();
    const double seconds = t.nsecsElapsed() / 1e9;
    rows = db->scalar(s("SELECT COUNT(*) FROM plain")).toLongLong();
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_first_sync SHOP_FOLDER\n");
        return 2;
    }
    const QString shopFile = QDir(QString::fromLocal8Bit(argv[1])).filePath(s("pos_1.db"));
    if (!QFile::exists(shopFile)) {
        std::fprintf(stderr, "no shop at %s: run bench_store on that folder first\n", qPrintable(shopFile));
        return 2;
    }
    QTemporaryDir dir;
    bench::LocalService service(dir);
    const QJsonObject reg = service.startedShop(s("bench-till"));
    if (reg.isEmpty())
        return 1;
    const QString copy = bench::installShop(dir, shopFile, reg);
    {
        // Opened once as the app opens it, so an older shop's upgrade is not part of the pass.
        auto db = AppDb::openFile(copy, s("bench-prepare"));
        db->finishBuilds();
        db->clearSyncState();
        db->markAllUnsent();
    }
    const qint64 total = AppDb::pendingCountIn(copy);
    auto session = bench::signedInSession(reg, service.base());
    SyncService sync(*session);

    std::printf("first sync of %lld unsent rows to a fresh service\n", total);
    QList<double> rates;
    qint64 lastLeft = total;
    QElapsedTimer clock;
    QTimer window;
    window.setInterval(10000);
    QObject::connect(&window, &QTimer::timeout, [&] {
        const qint64 left = AppDb::pendingCountIn(copy);
        rates << (lastLeft - left) / 10.0;
        std::printf("  %4.0f s  %9lld sent  %8.0f rows/s in the last 10 s\n", clock.elapsed() / 1000.0, total - left,
                    rates.last());
        std::fflush(stdout);
        lastLeft = left;
    });
    QEventLoop loop;
    QObject::connect(&sync, &SyncService::changed, &loop, [&] {
        if (!sync.busy())
            loop.quit();
    });
    clock.start();
    window.start();
    sync.syncNow();
    if (sync.busy())
        loop.exec();
    window.stop();
    const double pass = clock.nsecsElapsed() / 1e9;
    const qint64 left = AppDb::pendingCountIn(copy);
    const qint64 pulled = sync.lastPulledRows();
    if (sync.lastError())
        std::fprintf(stderr, "sync failed: %s\n", qPrintable(*sync.lastError()));

    qint64 floorRows = 0;
    const double floor = floorSeconds(shopFile, dir.filePath(s("floor.db")), floorRows);
    std::printf("whole pass %.1f s, %.0f rows/s; %lld rows left unsent; %lld rows pulled back\n", pass,
                (total - left) / pass, left, pulled);
    if (rates.size() >= 3) {
        // The first and last full windows: a pace that falls as the pass goes is not linear.
        const double first = rates.first(), last = rates.at(rates.size() - 2);
        std::printf("pace: first window %.0f rows/s, last full window %.0f rows/s (last / first %.2f)\n", first, last,
                    first > 0 ? last / first : 0.0);
    }
    std::printf("floor (%lld rows read and written as JSON into one plain table) %.1f s; ratio %.2fx of plain SQL\n",
                floorRows, floor, floor / pass);
    AppPaths::setSupportDirForTesting({});
    return left == 0 && !sync.lastError() ? 0 : 1;
}
