// Kills a process that is completing sales, at random moments, and checks that every sale it
// reported is whole in the file and that no half sale exists.
#include "store_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>

#include <cstdio>
#include <cstring>

using namespace tovik;
using namespace tovik::test;

namespace {

constexpr qint64 kAccount = 7;
constexpr int kProducts = 6;

// The child: sells 1 to kProducts lines at a time, for ever, and reports each invoice number
// with its line count the moment completeSale returns it.
int runChild(const QString& folder)
{
    AppDb::setDatabaseFolder(folder);
    std::unique_ptr<AppDb> db = AppDb::open(kAccount, kDeviceId);
    const Rows products = db->products();
    QRandomGenerator rng(QRandomGenerator::global()->generate());
    for (;;) {
        QList<CartLine> lines;
        const int n = 1 + int(rng.bounded(products.size()));
        for (int i = 0; i < n; ++i)
            lines << StoreFixture::line(products[i], 1 + rng.bounded(3));
        const Row sale = db->completeSale(QString(), QString(), lines, QStringLiteral("cash"), false, 0, 1e6, 10);
        std::printf("%s %d\n", qPrintable(sale.value(QStringLiteral("invoice_no")).toString()), n);
        std::fflush(stdout);
    }
}

} // namespace

class TestStoreCrash : public QObject {
    Q_OBJECT

private slots:
    void reportedSalesSurviveAKill()
    {
        TempSupportDir dir;
        {
            std::unique_ptr<AppDb> db = AppDb::open(kAccount, kDeviceId);
            for (int i = 0; i < kProducts; ++i)
                db->saveProduct(
                    {{QStringLiteral("name"), QStringLiteral("P%1").arg(i)}, {QStringLiteral("sale_price"), 10.0 + i}},
                    true, 1000);
        }
        QHash<QString, int> reported;
        QElapsedTimer clock;
        clock.start();
        const int kills = 25;
        for (int round = 0; round < kills; ++round) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), AppDb::databaseFolder()});
            QVERIFY(child.waitForStarted());
            // Let it sell for a while, then kill it wherever it is.
            QTest::qWait(60 + int(QRandomGenerator::global()->bounded(400)));
            child.kill(); // SIGKILL
            QVERIFY(child.waitForFinished());
            const QList<QByteArray> out = child.readAllStandardOutput().split('\n');
            // The last piece may be a line cut off by the kill; only whole lines count.
            for (qsizetype i = 0; i + 1 < out.size(); ++i) {
                const QList<QByteArray> parts = out[i].split(' ');
                QCOMPARE(parts.size(), 2);
                reported.insert(QString::fromLatin1(parts[0]), parts[1].toInt());
            }
            checkFile(reported);
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY2(reported.size() >= kills, "the children completed sales before they were killed");
        qInfo("%d kills, %d reported sales, %lld ms", kills, int(reported.size()), clock.elapsed());
    }

private:
    static void checkFile(const QHash<QString, int>& reported)
    {
        std::unique_ptr<AppDb> db = AppDb::open(kAccount, kDeviceId);
        QCOMPARE(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        // Counted per sale in one pass each, so the check stays quick as the file grows.
        const auto countsBy = [&](const QString& sql) {
            QHash<QString, int> out;
            for (const Row& r : db->select(sql))
                out.insert(r.value(QStringLiteral("k")).toString(), r.value(QStringLiteral("n")).toInt());
            return out;
        };
        const QHash<QString, int> items =
            countsBy(QStringLiteral("SELECT sale_id AS k, COUNT(*) AS n FROM sale_items GROUP BY sale_id"));
        const QHash<QString, int> moves = countsBy(
            QStringLiteral("SELECT ref_id AS k, COUNT(*) AS n FROM stock_moves WHERE reason = 'sale' GROUP BY ref_id"));
        const QHash<QString, int> cash = countsBy(
            QStringLiteral("SELECT e.ref_id AS k, COUNT(*) AS n FROM cash_entries e JOIN sales s ON s.id = e.ref_id "
                           "WHERE e.category = 'sale' AND e.amount = s.paid GROUP BY e.ref_id"));
        Rows sales;
        for (Row s : db->select(QStringLiteral("SELECT id, invoice_no FROM sales"))) {
            const QString id = s.value(QStringLiteral("id")).toString();
            s.insert(QStringLiteral("items"), items.value(id));
            s.insert(QStringLiteral("moves"), moves.value(id));
            s.insert(QStringLiteral("cash"), cash.value(id));
            sales.append(s);
        }
        QHash<QString, Row> byInvoice;
        for (const Row& s : sales) {
            const QString no = s.value(QStringLiteral("invoice_no")).toString();
            QVERIFY2(!byInvoice.contains(no), qPrintable(no + QStringLiteral(" twice")));
            byInvoice.insert(no, s);
            // No half sale: every stored sale has its lines, their moves and its cash entry.
            QVERIFY(s.value(QStringLiteral("items")).toInt() > 0);
            QCOMPARE(s.value(QStringLiteral("moves")).toInt(), s.value(QStringLiteral("items")).toInt());
            QCOMPARE(s.value(QStringLiteral("cash")).toInt(), 1);
        }
        for (auto it = reported.cbegin(); it != reported.cend(); ++it) {
            QVERIFY2(byInvoice.contains(it.key()),
                     qPrintable(it.key() + QStringLiteral(" was reported but is missing")));
            QCOMPARE(byInvoice.value(it.key()).value(QStringLiteral("items")).toInt(), it.value());
        }
    }
};

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        return runChild(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestStoreCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_store_crash.moc"
