#include "core/db/app_db.h"
#include "core/sync/sync_tables.h"
#include "support/test_env.h"

#include <QSignalSpy>
#include <QtTest>

using namespace tovik;

namespace {

Row customer(const QString& id, const QString& name, qint64 at)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("updated_at"), at}};
}

void insertCustomer(AppDb& db, const QString& id, const QString& name, qint64 at, int synced)
{
    db.exec(QStringLiteral("INSERT INTO customers (id, name, phone, updated_at, synced) VALUES (?, ?, '0300', ?, ?)"),
            {id, name, at, synced});
}

Row rowOf(AppDb& db, const QString& table, const QString& id)
{
    return db.selectOne(QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(table), {id}).value_or(Row{});
}

} // namespace

class TestSyncStore : public QObject {
    Q_OBJECT

private slots:
    void mergeableTableKeepsNewerLocalRows_data()
    {
        QTest::addColumn<qint64>("pulledAt");
        QTest::addColumn<int>("localSynced");
        QTest::addColumn<QString>("wantName");
        QTest::addColumn<int>("wantSynced");
        QTest::newRow("older pulled row is ignored") << qint64(900) << 0 << QStringLiteral("Local") << 0;
        QTest::newRow("equal time replaces") << qint64(1000) << 1 << QStringLiteral("Pulled") << 1;
        QTest::newRow("newer replaces an unsent edit") << qint64(1100) << 0 << QStringLiteral("Pulled") << 1;
    }

    void mergeableTableKeepsNewerLocalRows()
    {
        QFETCH(qint64, pulledAt);
        QFETCH(int, localSynced);
        QFETCH(QString, wantName);
        QFETCH(int, wantSynced);
        test::TempSupportDir dir;
        auto db = AppDb::open(1, QStringLiteral("dev"));
        insertCustomer(*db, QStringLiteral("c1"), QStringLiteral("Local"), 1000, localSynced);
        db->applyPulled(QStringLiteral("customers"),
                        {customer(QStringLiteral("c1"), QStringLiteral("Pulled"), pulledAt)});
        const Row r = rowOf(*db, QStringLiteral("customers"), QStringLiteral("c1"));
        QCOMPARE(r.value(QStringLiteral("name")).toString(), wantName);
        QCOMPARE(r.value(QStringLiteral("synced")).toInt(), wantSynced);
        if (wantName == QLatin1String("Pulled")) // members missing from the pulled row become NULL
            QVERIFY(r.value(QStringLiteral("phone")).isNull());
    }

    void writeOnceTablesAlwaysTakeThePulledRow()
    {
        test::TempSupportDir dir;
        auto db = AppDb::open(1, QStringLiteral("dev"));
        db->exec(QStringLiteral(
            "INSERT INTO sales (id, invoice_no, total, updated_at, synced) VALUES ('s1', 'A-1', 100, 5000, 0)"));
        QSignalSpy spy(db.get(), &AppDb::changed);
        db->applyPulled(QStringLiteral("sales"),
                        {{{QStringLiteral("id"), QStringLiteral("s1")},
                          {QStringLiteral("invoice_no"), QStringLiteral("A-1")},
                          {QStringLiteral("total"), 90.5},
                          {QStringLiteral("tax_incl"), true},
                          {QStringLiteral("updated_at"), 10}},
                         {{QStringLiteral("id"), QStringLiteral("s2")}, {QStringLiteral("updated_at"), 20}}});
        QCOMPARE(spy.count(), 1); // one bump per page
        const Row s1 = rowOf(*db, QStringLiteral("sales"), QStringLiteral("s1"));
        QCOMPARE(num0(s1.value(QStringLiteral("total"))), 90.5);
        QCOMPARE(s1.value(QStringLiteral("tax_incl")).toInt(), 1);
        QCOMPARE(s1.value(QStringLiteral("updated_at")).toLongLong(), 10);
        QCOMPARE(s1.value(QStringLiteral("synced")).toInt(), 1);
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM sales")).toInt(), 2);
        db->applyPulled(QStringLiteral("sales"), {});
        QCOMPARE(spy.count(), 1); // nothing stored, no bump
    }

    void badPageWritesNothing()
    {
        test::TempSupportDir dir;
        auto db = AppDb::open(1, QStringLiteral("dev"));
        QSignalSpy spy(db.get(), &AppDb::changed);
        const Rows page = {customer(QStringLiteral("c1"), QStringLiteral("First"), 10),
                           {{QStringLiteral("name"), QStringLiteral("No id")}, {QStringLiteral("updated_at"), 11}}};
        QVERIFY_THROWS_EXCEPTION(DbError, db->applyPulled(QStringLiteral("customers"), page));
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM customers")).toInt(), 0);
        // A table the store does not sync never reaches the SQL text.
        QVERIFY_THROWS_EXCEPTION(DbError, db->applyPulled(QStringLiteral("customers; DROP TABLE sales"),
                                                          {customer(QStringLiteral("x"), QStringLiteral("x"), 1)}));
        QVERIFY_THROWS_EXCEPTION(DbError, db->unsentRows(QStringLiteral("sqlite_master"), 10));
        QCOMPARE(spy.count(), 0);
    }

    void markSyncedSkipsRowsWrittenAgain()
    {
        test::TempSupportDir dir;
        auto db = AppDb::open(1, QStringLiteral("dev"));
        insertCustomer(*db, QStringLiteral("a"), QStringLiteral("A"), 100, 0);
        insertCustomer(*db, QStringLiteral("b"), QStringLiteral("B"), 100, 0);
        const Rows read = db->unsentRows(QStringLiteral("customers"), 200);
        QCOMPARE(read.size(), 2);
        // "b" is edited while the push is under way.
        db->exec(QStringLiteral("UPDATE customers SET name = 'B2', updated_at = 101, synced = 0 WHERE id = 'b'"));
        db->markSynced(QStringLiteral("customers"), read);
        QCOMPARE(rowOf(*db, QStringLiteral("customers"), QStringLiteral("a")).value(QStringLiteral("synced")).toInt(),
                 1);
        QCOMPARE(rowOf(*db, QStringLiteral("customers"), QStringLiteral("b")).value(QStringLiteral("synced")).toInt(),
                 0);
        QCOMPARE(db->unsentRows(QStringLiteral("customers"), 200).size(), 1);
    }

    void pendingCountsEveryTable()
    {
        test::TempSupportDir dir;
        auto db = AppDb::open(1, QStringLiteral("dev"));
        QCOMPARE(db->pendingCount(), 0);
        insertCustomer(*db, QStringLiteral("a"), QStringLiteral("A"), 1, 0);
        insertCustomer(*db, QStringLiteral("b"), QStringLiteral("B"), 1, 1);
        db->exec(QStringLiteral(
            "INSERT INTO stock_moves (id, product_id, qty, reason, updated_at) VALUES ('m', 'p', 1, 'adjust', 1)"));
        db->saveSettings({{QStringLiteral("currency"), QStringLiteral("PKR")}});
        QCOMPARE(db->pendingCount(), 3);
        QCOMPARE(db->unsentRows(QStringLiteral("customers"), 1).size(), 1); // the limit holds
    }

    void tablesCoverTheSchema()
    {
        // Every travelling column exists in the store, so a push or pull never names a missing one.
        test::TempSupportDir dir;
        auto db = AppDb::open(1, QStringLiteral("dev"));
        QCOMPARE(syncTables().size(), 12);
        for (const SyncTable& t : syncTables()) {
            QStringList have;
            for (const Row& r : db->select(QStringLiteral("PRAGMA table_info(%1)").arg(t.name)))
                have << r.value(QStringLiteral("name")).toString();
            for (const QString& c : t.columns)
                QVERIFY2(have.contains(c), qPrintable(t.name + QLatin1Char('.') + c));
        }
    }
};

QTEST_GUILESS_MAIN(TestSyncStore)
#include "tst_sync_store.moc"
