// One sale undone on two tills of a shop while the account service is down: a return on one
// and a void (or another return) on the other. After both sync through the real service, both
// stores mark the sale and the day's figures do not count more back than the sale was.
#include "core/cart/cart_line.h"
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

namespace {

double f(const Row& r, const char* key) { return num0(r.value(QString::fromLatin1(key))); }

} // namespace

class TestTwoTillReturns : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { AppPaths::setSupportDirForTesting({}); }

    void undoneOnBothWhileOffline_data()
    {
        QTest::addColumn<bool>("voidOnB");
        QTest::addColumn<double>("paidOut");
        QTest::addColumn<double>("daySales");
        // 2 kettles at 100 paid in cash; A takes one back, B voids the sale or takes both back.
        QTest::newRow("a return and a void") << true << 300.0 << 0.0;
        QTest::newRow("a return on each, beyond what was sold") << false << 300.0 << 0.0;
    }

    void undoneOnBothWhileOffline()
    {
        QFETCH(bool, voidOnB);
        QFETCH(double, paidOut);
        QFETCH(double, daySales);

        test::ServiceProcess service;
        QVERIFY(service.start());
        test::RecordingProxy proxy;
        proxy.setTarget(service.port());
        const QString phone = voidOnB ? QStringLiteral("0300-5554321") : QStringLiteral("0300-5554322");

        const auto code = [&service] { return service.lastCode(); };
        Till a;
        a.start(proxy.baseUrl());
        QString failed = a.registerShop(phone, QStringLiteral("secret1"), QStringLiteral("Asad"),
                                        QStringLiteral("Asad Store"), code);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        Till b;
        b.start(proxy.baseUrl());
        failed = b.signIn(phone, QStringLiteral("secret1"), code);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));

        // The sale is made on A and reaches B.
        a.use();
        const QString kettle = newId();
        a.db().saveProduct({{QStringLiteral("id"), kettle},
                            {QStringLiteral("name"), QStringLiteral("Kettle")},
                            {QStringLiteral("sale_price"), 100.0},
                            {QStringLiteral("purchase_price"), 60.0}},
                           true, 10);
        CartLine line = CartLine::fromProduct(*a.db().productById(kettle));
        line.qty = 2;
        const Row sale = a.db().completeSale(QString(), QString(), {line}, QStringLiteral("Cash"), false, 0, 200, 0);
        const QString saleId = sale.value(QStringLiteral("id")).toString();
        const QString lineId = a.db().saleItems(saleId).first().value(QStringLiteral("id")).toString();
        QVERIFY(a.syncAndWait());
        QVERIFY(b.syncAndWait());
        QCOMPARE(b.db().saleItems(saleId).size(), 1);

        // The service goes down; each till undoes the sale without seeing the other.
        service.stop();
        a.use();
        QVERIFY(a.db().returnItems(saleId, {{lineId, 1}}, QString(), true));
        b.use();
        if (voidOnB)
            QVERIFY(b.db().voidSale(saleId));
        else
            QVERIFY(b.db().returnItems(saleId, {{lineId, 2}}, QString(), true));
        // Neither till can know yet.
        const QDate day = QDateTime::fromMSecsSinceEpoch(qint64(f(sale, "updated_at"))).date();
        const qint64 from = day.startOfDay().toMSecsSinceEpoch();
        const qint64 to = day.addDays(1).startOfDay().toMSecsSinceEpoch() - 1;
        for (Till* t : {&a, &b}) {
            t->use();
            QCOMPARE(t->db().sales(from, to).value(0).value(QStringLiteral("undone_twice")).toInt(), 0);
        }
        QVERIFY(a.syncAndWait());
        QVERIFY(b.syncAndWait());

        QVERIFY(service.start(service.db()));
        proxy.setTarget(service.port());
        QVERIFY(a.syncAndWait());
        QVERIFY(b.syncAndWait());
        QVERIFY(a.syncAndWait());
        QVERIFY2(!a.sync->lastError(), qPrintable(a.sync->lastError().value_or(QString())));
        QVERIFY2(!b.sync->lastError(), qPrintable(b.sync->lastError().value_or(QString())));
        QCOMPARE(test::syncedContents(a.db()), test::syncedContents(b.db()));

        for (Till* t : {&a, &b}) {
            t->use();
            AppDb& db = t->db();
            const Rows listed = db.sales(from, to);
            QCOMPARE(listed.size(), 1);
            QCOMPARE(listed.first().value(QStringLiteral("undone_twice")).toInt(), 1);
            // What really went out stays in the cash book; the day's sales do not go below nothing.
            QCOMPARE(num0(db.scalar(QStringLiteral("SELECT SUM(amount) FROM cash_entries WHERE ref_id = ? AND "
                                                   "type = 'out'"),
                                    {saleId})),
                     paidOut);
            const Row report = db.report(from, to);
            QCOMPARE(f(report, "sales") + 1.0, daySales + 1.0);
            QVERIFY(f(report, "gross_profit") > -0.005);
        }
    }
};

QTEST_GUILESS_MAIN(TestTwoTillReturns)
#include "tst_two_till_returns.moc"
