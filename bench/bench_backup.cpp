// Copies of a large shop: how long a backup and a restore check take beside the plain file
// operations under them, and what a sale costs at the till while a copy is being made.
//
//   bench_backup FOLDER   (FOLDER holds the shop that bench_store FOLDER built and keeps)
#include "core/cart/cart_line.h"
#include "core/db/app_db.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <algorithm>
#include <cstdio>

using namespace tovik;

namespace {

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

double timedMs(const std::function<void()>& op)
{
    QElapsedTimer t;
    t.start();
    op();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_backup FOLDER  (a shop built there by bench_store FOLDER)\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    AppDb::setDatabaseFolder(folder);
    const QString shopFile = QDir(folder).filePath(AppDb::fileNameFor(1));
    if (!QFile::exists(shopFile)) {
        std::fprintf(stderr, "no shop in %s: run bench_store %s first\n", argv[1], argv[1]);
        return 2;
    }
    // A copy of the shop, so the benchmark's sales never touch bench_store's figures.
    QTemporaryDir tmp;
    const QString live = tmp.filePath(QStringLiteral("pos_1.db"));
    QFile::copy(shopFile, live);
    std::unique_ptr<AppDb> db = AppDb::openFile(live, QStringLiteral("bench"));
    const double mb = QFileInfo(live).size() / 1048576.0;
    std::printf("shop file %.0f MB\n", mb);

    QList<double> copyMs, fileCopyMs, checkMs, integrityMs;
    for (int i = 0; i < 3; ++i) {
        const QString target = tmp.filePath(QStringLiteral("copy-%1.db").arg(i));
        copyMs << timedMs([&] { AppDb::writeBackup(live, target, {1, QStringLiteral("bench"), nowMs(), 0}); });
        const QString plain = tmp.filePath(QStringLiteral("plain-%1.db").arg(i));
        fileCopyMs << timedMs([&] { QFile::copy(target, plain); });
        integrityMs << timedMs([&] {
            QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("floor"));
            c.setDatabaseName(plain);
            c.open();
            QSqlQuery q(c);
            q.exec(QStringLiteral("PRAGMA integrity_check"));
            q.next();
            q.finish();
            c.close();
            c = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("floor"));
        });
        checkMs << timedMs([&] { AppDb::checkBackup(target, 1); });
        QFile::remove(target);
        QFile::remove(plain);
    }
    std::printf("%-34s %9.0f ms   floor (copy of the finished file) %9.0f ms\n", "backup (VACUUM INTO, synced)",
                median(copyMs), median(fileCopyMs));
    std::printf("%-34s %9.0f ms   floor (integrity_check alone)     %9.0f ms\n", "restore check", median(checkMs),
                median(integrityMs));

    // A sale at the till, alone and while a copy is being made on the worker.
    const Row product = *db->selectOne(QStringLiteral("SELECT * FROM products WHERE deleted = 0 LIMIT 1"));
    auto sale = [&] {
        return timedMs([&] {
            db->completeSale(QString(), QString(), {CartLine::fromProduct(product)}, QStringLiteral("Cash"), false, 0,
                             1e6, 0);
        });
    };
    QList<double> alone, during;
    for (int i = 0; i < 50; ++i)
        alone << sale();
    const QString target = tmp.filePath(QStringLiteral("during.db"));
    QFuture<void> copy = QtConcurrent::run([&] {
        AppDb::writeBackup(live, target, {1, QStringLiteral("bench"), nowMs(), 0});
    });
    while (!copy.isFinished())
        during << sale();
    copy.waitForFinished();
    std::printf("%-34s %9.2f ms   alone %9.2f ms   (%lld sales during one copy)\n", "sale while a copy is made",
                median(during), median(alone), static_cast<long long>(during.size()));
    return 0;
}
