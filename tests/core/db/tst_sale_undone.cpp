// A sale returned or voided on two tills that did not see each other: two store files that
// exchange their rows as a sync pass would (unsent rows in, pulled rows applied), then each
// finds it from its rows and the figures never count more back than the sale was.
#include "core/db/store_fixture.h"
#include "core/sync/sync_tables.h"

using namespace tovik;
using test::StoreFixture;

namespace {

// Sends every unsent row of `from` to `to`, as a push and a pull through the service would.
void send(AppDb& from, AppDb& to)
{
    for (const SyncTable& t : syncTables()) {
        const Rows rows = from.unsentRows(t.name, 1000000);
        to.applyPulled(t.name, rows);
        from.markSynced(t.name, rows);
    }
}

void exchange(AppDb& a, AppDb& b)
{
    send(a, b);
    send(b, a);
}

struct TwoTills : StoreFixture {
    std::unique_ptr<AppDb> other =
        AppDb::openFile(dir.file(QStringLiteral("other.db")), QStringLiteral("b2c3d4e5-0000-4000-8000-000000000002"));
    qint64 clock = QDateTime::currentMSecsSinceEpoch() - 600000;
    const QString voidRowId = newId();

    AppDb& till(const QString& name) { return name == QLatin1String("A") ? *db : *other; }

    // Each step a second after the one before, so "earlier" is the same on both tills.
    void at(AppDb& store)
    {
        const qint64 t = clock += 1000;
        store.setNowFunction([t] { return t; });
    }
};

double f(const Row& r, const char* key) { return num0(r.value(QString::fromLatin1(key))); }

} // namespace

class TestSaleUndone : public QObject {
    Q_OBJECT

private slots:
    void undoneOnTwoTills_data()
    {
        // The sale: 2 x "Kettle" at 100 (cost 60) and 1 x "Cup" at 50 (cost 30), 250 in all,
        // paid in cash or all on credit. Steps: "A ret Kettle 2" (restocked), "B void", and
        // "X void-row" (a void row of its own id, as an import or an older build may bring).
        QTest::addColumn<bool>("credit");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("twice");
        QTest::addColumn<double>("itemsBack");
        QTest::addColumn<double>("paidOut");
        QTest::addColumn<double>("sales");
        QTest::addColumn<double>("grossProfit");
        QTest::addColumn<double>("owed");
        const auto steps = [](const char* text) { return QString::fromLatin1(text).split(QLatin1Char(',')); };
        QTest::newRow("one return") << false << steps("A ret Kettle 1") << false << 1.0 << 100.0 << 150.0 << 60.0
                                    << 0.0;
        QTest::newRow("a line in two returns on one till")
            << false << steps("A ret Kettle 1,A ret Kettle 1") << false << 2.0 << 200.0 << 50.0 << 20.0 << 0.0;
        QTest::newRow("one each on two tills, within the line")
            << false << steps("A ret Kettle 1,B ret Kettle 1") << false << 2.0 << 200.0 << 50.0 << 20.0 << 0.0;
        QTest::newRow("a return then the void on one till")
            << false << steps("A ret Kettle 1,A void") << false << 3.0 << 250.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("a void alone") << false << steps("B void") << false << 3.0 << 250.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("the line returned whole on both tills")
            << false << steps("A ret Kettle 2,B ret Kettle 2") << true << 4.0 << 400.0 << 50.0 << 20.0 << 0.0;
        QTest::newRow("more of the line on the second till")
            << false << steps("A ret Kettle 2,B ret Kettle 1") << true << 3.0 << 300.0 << 50.0 << 20.0 << 0.0;
        QTest::newRow("a return on one till, the void on the other")
            << false << steps("A ret Kettle 1,B void") << true << 4.0 << 350.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("the void first, then a return on the other")
            << false << steps("B void,A ret Cup 1") << true << 4.0 << 300.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("two void rows") << false << steps("A void,X void-row") << true << 3.0 << 250.0 << 0.0 << 0.0
                                       << 0.0;
        QTest::newRow("a credit sale returned whole on both tills")
            << true << steps("A ret Kettle 2,B ret Kettle 2") << true << 4.0 << 0.0 << 50.0 << 20.0 << 50.0;
        QTest::newRow("a credit sale: return and void on two tills")
            << true << steps("A ret Kettle 1,B void") << true << 4.0 << 0.0 << 0.0 << 0.0 << 0.0;
    }

    void undoneOnTwoTills()
    {
        QFETCH(bool, credit);
        QFETCH(QStringList, steps);
        QFETCH(bool, twice);
        QFETCH(double, itemsBack);
        QFETCH(double, paidOut);
        QFETCH(double, sales);
        QFETCH(double, grossProfit);
        QFETCH(double, owed);

        TwoTills s;
        const Row kettle = s.product(QStringLiteral("Kettle"), 100, 60);
        const Row cup = s.product(QStringLiteral("Cup"), 50, 30);
        const QString customer = s.db->saveCustomer({{QStringLiteral("name"), QStringLiteral("Bilal")}});
        s.at(*s.db);
        const Row sale = s.sell({StoreFixture::line(kettle, 2), StoreFixture::line(cup, 1)}, credit ? 0 : 250,
                                credit ? customer : QString());
        const QString saleId = sale.value(QStringLiteral("id")).toString();
        exchange(*s.db, *s.other);
        QHash<QString, QString> lineOf;
        for (const Row& item : s.db->saleItems(saleId))
            lineOf.insert(item.value(QStringLiteral("name")).toString(), item.value(QStringLiteral("id")).toString());

        // Both tills are offline: neither sees the other's steps until the end.
        for (const QString& step : steps) {
            const QStringList w = step.split(QLatin1Char(' '));
            AppDb& till = s.till(w.at(0));
            s.at(till);
            if (w.at(1) == QLatin1String("ret"))
                QVERIFY(till.returnItems(saleId, {{lineOf.value(w.at(2)), w.at(3).toDouble()}}, QString(), true));
            else if (w.at(1) == QLatin1String("void"))
                QVERIFY(till.voidSale(saleId));
            else // arrives on both, as from a third till
                for (AppDb* store : {s.db.get(), s.other.get()})
                    store->applyPulled(QStringLiteral("sale_voids"), {Row{{QStringLiteral("id"), s.voidRowId},
                                                                          {QStringLiteral("sale_id"), saleId},
                                                                          {QStringLiteral("note"), QString()},
                                                                          {QStringLiteral("updated_at"), s.clock}}});
        }
        exchange(*s.db, *s.other);
        exchange(*s.db, *s.other);

        for (AppDb* store : {s.db.get(), s.other.get()}) {
            const Row undone = store->saleUndone(saleId);
            QCOMPARE(undone.value(QStringLiteral("twice")).toBool(), twice);
            QCOMPARE(f(undone, "items_sold"), 3.0);
            QCOMPARE(f(undone, "items_back"), itemsBack);
            QCOMPARE(f(undone, "paid_out"), paidOut);
            // The list marks it the same way, and its takings never go below nothing.
            const Rows listed = store->sales(s.clock - 3600000, s.clock + 3600000);
            QCOMPARE(listed.size(), 1);
            QCOMPARE(f(listed.first(), "undone_twice"), twice ? 1.0 : 0.0);
            if (f(listed.first(), "voided") == 0)
                QCOMPARE(f(listed.first(), "total") - f(listed.first(), "counted_returned"), sales);
            QCOMPARE(store->saleByInvoice(sale.value(QStringLiteral("invoice_no")).toString())
                         ->value(QStringLiteral("undone_twice"))
                         .toInt(),
                     twice ? 1 : 0);

            // The money that went out stays in the cash book as it was paid.
            QCOMPARE(num0(store->scalar(QStringLiteral("SELECT SUM(amount) FROM cash_entries WHERE ref_id = ? AND "
                                                       "type = 'out'"),
                                        {saleId})),
                     paidOut);
            // Reports read the day from its rows and a long period through the running totals.
            for (const auto& [from, to] : {std::pair{s.clock - 3600000, s.clock + 3600000},
                                           std::pair{StoreFixture::at(2000, 1, 1), s.clock + 400LL * 86400000}}) {
                const Row report = store->report(from, to);
                QCOMPARE(f(report, "sales") + 1.0, sales + 1.0);
                QCOMPARE(f(report, "gross_profit") + 1.0, grossProfit + 1.0);
                QCOMPARE(f(report, "credit") + 1.0, owed + 1.0);
                // The best sellers keep what was not taken back, never less than nothing.
                for (const QVariant& top : report.value(QStringLiteral("top")).toList())
                    QVERIFY2(f(top.toMap(), "qty") >= 0 && f(top.toMap(), "revenue") >= 0,
                             qPrintable(top.toMap().value(QStringLiteral("name")).toString()));
            }
            double week = 0, weekProfit = 0;
            for (const AppDb::DayFigures& d : store->dailySeries()) {
                week += d.sales;
                weekProfit += d.profit;
            }
            QCOMPARE(week + 1.0, sales + 1.0);
            QCOMPARE(weekProfit + 1.0, grossProfit + 1.0);
        }
    }

    void centsOfRoundingAreNoSecondReturn()
    {
        // A bill discount of 0.01 over three units: each unit comes back as 10.00, a cent more
        // in all than the 29.99 paid.
        StoreFixture s;
        const Row pen = s.product(QStringLiteral("Pen"), 10);
        const Row sale = s.sell({StoreFixture::line(pen, 3)}, 29.99, QString(), 0.01);
        const QString saleId = sale.value(QStringLiteral("id")).toString();
        const QString line = s.db->saleItems(saleId).first().value(QStringLiteral("id")).toString();
        for (int i = 0; i < 3; ++i)
            QVERIFY(s.db->returnItems(saleId, {{line, 1}}, QString(), true));
        const Row undone = s.db->saleUndone(saleId);
        QVERIFY(f(undone, "returned") > f(undone, "total"));
        QVERIFY(!undone.value(QStringLiteral("twice")).toBool());
    }
};

QTEST_GUILESS_MAIN(TestSaleUndone)
#include "tst_sale_undone.moc"
