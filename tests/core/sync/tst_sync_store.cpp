/*
 * Checks the local store's half of a sync by calling AppDb directly, with no service or network.
 * Pulled pages go in through applyPulled, unsent rows come out through unsentRows, and markSynced
 * settles what was sent; the save and delete calls make the local edits that these meet. The tests
 * follow a row's synced flag and its times: updated_at for the row, and col_stamps for columns
 * older than that. Each test opens its own store in a temporary support folder, so the folder
 * object has to exist before AppDb::open runs.
 */
#include "core/db/app_db.h"
#include "core/sync/sync_tables.h"
#include "support/test_env.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

using namespace tovik;

namespace {

// A row as a pull hands it over, with just three members. The tests rely on what is absent:
// without "stamps" every column counts as written at `at`, and without "phone" a replaced row
// loses its number.
Row customer(const QString& id, const QString& name, qint64 at)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("updated_at"), at}};
}

// Plain SQL goes around saveCustomer and its stamping, so updated_at and synced are exactly what
// the test asks for. The phone is filled in so that a pull without one can be seen to clear it.
void insertCustomer(AppDb& db, const QString& id, const QString& name, qint64 at, int synced)
{
    db.exec(QStringLiteral("INSERT INTO customers (id, name, phone, updated_at, synced) VALUES (?, ?, '0300', ?, ?)"),
            {id, name, at, synced});
}

// The table name is put into the SQL text because a name cannot be bound as a value, so pass only
// literals. A missing row comes back as an empty Row whose values read as 0 or empty text, so an
// expected 0 alone does not prove that the row exists.
Row rowOf(AppDb& db, const QString& table, const QString& id)
{
    return db.selectOne(QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(table), {id}).value_or(Row{});
}

} // namespace

// QtTest runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the test it is named after. The class has no members, so no test depends on another or on
// their order.
class TestSyncStore : public QObject {
    Q_OBJECT

private slots:
    // The local row is at 1000 in all three cases. A pull at 900 loses and the local row stays
    // unsent, a tie at 1000 goes to the pulled row, and 1100 wins even over an edit that was never
    // sent.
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
        // Declared before the store, so it is destroyed after it and the folder outlives the open
        // database.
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

    // A local edit is stamped past what it replaces and past the newest stamp pulled, however
    // far behind this till's clock is; only the columns it changed get the new stamp.
    void editStampsPassWhatTheyReplace_data()
    {
        QTest::addColumn<qint64>("rowAt");   // the pulled version of the edited row
        QTest::addColumn<qint64>("otherAt"); // another pulled row, the newest stamp seen
        // The expected stamp is the largest of the clock, rowAt + 1 and otherAt + 1.
        QTest::addColumn<qint64>("wantAt");
        const qint64 now = 1'000'000;
        // Both pulled stamps (999,500 and 999,600) lie behind the clock, so the edit simply gets
        // 1,000,000.
        QTest::newRow("right clock") << now - 500 << now - 400 << now;
        // The edited row is an hour ahead at 4,600,000, so the edit gets 4,600,001; the clock's
        // own time would make it look older than what it replaces.
        QTest::newRow("clock behind the row") << now + 3'600'000 << now - 400 << now + 3'600'001;
        // Here the newest stamp, 1,090,000, is on the row that is not edited, and it still pushes
        // the edit to 1,090,001.
        QTest::newRow("clock behind another till") << now - 500 << now + 90'000 << now + 90'001;
    }

    void editStampsPassWhatTheyReplace()
    {
        QFETCH(qint64, rowAt);
        QFETCH(qint64, otherAt);
        QFETCH(qint64, wantAt);
        test::TempSupportDir dir;
        auto db = AppDb::open(1, QStringLiteral("dev"));
        // Must equal `now` in the data function, since the expected stamps are worked out from it.
        db->setNowFunction([] { return qint64(1'000'000); });
        db->applyPulled(QStringLiteral("customers"), {customer(QStringLiteral("c1"), QStringLiteral("Bilal"), rowAt),
                                                      customer(QStringLiteral("c2"), QStringLiteral("Zara"), otherAt)});
        QCOMPARE(db->pulledHigh(), std::max(rowAt, otherAt));
        // The edit starts from the whole stored row, so the phone is the only column that differs
        // when it is saved.
        Row edit = rowOf(*db, QStringLiteral("customers"), QStringLiteral("c1"));
        edit.insert(QStringLiteral("phone"), QStringLiteral("03001112223"));
        db->saveCustomer(edit);
        const Row r = rowOf(*db, QStringLiteral("customers"), QStringLiteral("c1"));
        QCOMPARE(r.value(QStringLiteral("updated_at")).toLongLong(), wantAt);
        // In col_stamps, checked next, the phone has no entry: a column without one takes the
        // row's updated_at as its time.
        QCOMPARE(r.value(QStringLiteral("synced")).toInt(), 0);
        // The name, address and deletion keep the pulled version's time; the phone is the edit.
        QCOMPARE(QJsonDocument::fromJson(r.value(QStringLiteral("col_stamps")).toByteArray()).object(),
                 (QJsonObject{{QStringLiteral("name"), rowAt},
                              {QStringLiteral("address"), rowAt},
                              {QStringLiteral("deleted"), rowAt}}));
        // Saving it unchanged is no edit.
        db->saveCustomer(r);
        // The clock stands still, yet a needless edit would show, because a new stamp has to pass
        // the one it replaces.
        QCOMPARE(rowOf(*db, QStringLiteral("customers"), QStringLiteral("c1")).value(QStringLiteral("updated_at")),
                 r.value(QStringLiteral("updated_at")));
    }

    // A pulled row meets a local unsent edit of another column: both stay, and the row goes
    // back up so the service learns the merged row.
    void pulledRowMergesColumnByColumn()
    {
        test::TempSupportDir dir;
        auto db = AppDb::open(1, QStringLiteral("dev"));
        db->setNowFunction([] { return qint64(2000); });
        db->applyPulled(QStringLiteral("customers"), {customer(QStringLiteral("c1"), QStringLiteral("Bilal"), 1000)});
        Row edit = rowOf(*db, QStringLiteral("customers"), QStringLiteral("c1"));
        edit.insert(QStringLiteral("name"), QStringLiteral("Bilal Ahmed"));
        db->saveCustomer(edit); // name at 2000
        // The row's time is 1500, but its name is stamped 1000 below and so loses to the local
        // name at 2000. The phone has no stamp of its own, counts as 1500, and beats the local
        // phone from 1000.
        Row pulled = customer(QStringLiteral("c1"), QStringLiteral("Bilal"), 1500);
        pulled.insert(QStringLiteral("phone"), QStringLiteral("03007654321")); // phone at 1500
        pulled.insert(QStringLiteral("stamps"), QVariantMap{{QStringLiteral("name"), 1000},
                                                            {QStringLiteral("address"), 1000},
                                                            {QStringLiteral("deleted"), 1000}});
        db->applyPulled(QStringLiteral("customers"), {pulled});
        Row r = rowOf(*db, QStringLiteral("customers"), QStringLiteral("c1"));
        QCOMPARE(r.value(QStringLiteral("name")).toString(), QStringLiteral("Bilal Ahmed"));
        QCOMPARE(r.value(QStringLiteral("phone")).toString(), QStringLiteral("03007654321"));
        // The merged row keeps the newer of the two times, 2000 against 1500.
        QCOMPARE(r.value(QStringLiteral("updated_at")).toLongLong(), 2000);
        QCOMPARE(r.value(QStringLiteral("synced")).toInt(), 0);
        // The same row again changes nothing; a pulled row holding everything marks it sent.
        db->applyPulled(QStringLiteral("customers"), {pulled});
        // Compares whole rows, so a repeated page may not disturb the column stamps or the synced
        // flag either.
        QCOMPARE(rowOf(*db, QStringLiteral("customers"), QStringLiteral("c1")), r);
        // The name has no stamp here and so counts as 2000, the time of the local edit. Nothing
        // local is newer any more, which is why synced turns to 1.
        Row merged = customer(QStringLiteral("c1"), QStringLiteral("Bilal Ahmed"), 2000);
        merged.insert(QStringLiteral("phone"), QStringLiteral("03007654321"));
        merged.insert(QStringLiteral("stamps"), QVariantMap{{QStringLiteral("phone"), 1500},
                                                            {QStringLiteral("address"), 1000},
                                                            {QStringLiteral("deleted"), 1000}});
        db->applyPulled(QStringLiteral("customers"), {merged});
        r = rowOf(*db, QStringLiteral("customers"), QStringLiteral("c1"));
        QCOMPARE(r.value(QStringLiteral("synced")).toInt(), 1);
        QCOMPARE(r.value(QStringLiteral("name")).toString(), QStringLiteral("Bilal Ahmed"));
    }

    // A form opened before its row was deleted saves "deleted" 0 with its edit: the edit
    // stays, the deletion too.
    void formSaveKeepsADeletion()
    {
        test::TempSupportDir dir;
        auto db = AppDb::open(1, QStringLiteral("dev"));
        const Row form{{QStringLiteral("id"), QStringLiteral("p1")},
                       {QStringLiteral("name"), QStringLiteral("Tea")},
                       {QStringLiteral("sale_price"), 350.0},
                       {QStringLiteral("deleted"), 0}};
        db->saveProduct(form, true, 0);
        db->deleteProduct(QStringLiteral("p1"));
        Row priced = form;
        priced.insert(QStringLiteral("sale_price"), 375.0);
        db->saveProduct(priced, false, 0);
        const Row r = rowOf(*db, QStringLiteral("products"), QStringLiteral("p1"));
        // Taking the form's stale 0 at face value would bring the deleted product back.
        QCOMPARE(r.value(QStringLiteral("deleted")).toInt(), 1);
        QCOMPARE(num0(r.value(QStringLiteral("sale_price"))), 375.0);
    }

    // Sales are not merged by time as customers are: the pulled row at 10 replaces the unsent
    // local one at 5000, and the total goes from 100 to 90.5.
    void writeOnceTablesAlwaysTakeThePulledRow()
    {
        test::TempSupportDir dir;
        auto db = AppDb::open(1, QStringLiteral("dev"));
        db->exec(QStringLiteral(
            "INSERT INTO sales (id, invoice_no, total, updated_at, synced) VALUES ('s1', 'A-1', 100, 5000, 0)"));
        // Created after the insert, so it counts only the signals that applyPulled causes.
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

    // The first row is good and the second has no id. The count of 0 shows that the failure also
    // undoes the first, so a page is stored whole or not at all.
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
        // sqlite_master exists in every SQLite file, so being a real table is not enough; the name
        // must be one the store syncs.
        QVERIFY_THROWS_EXCEPTION(DbError, db->unsentRows(QStringLiteral("sqlite_master"), 10));
        QCOMPARE(spy.count(), 0);
    }

    void markSyncedSkipsRowsWrittenAgain()
    {
        test::TempSupportDir dir;
        auto db = AppDb::open(1, QStringLiteral("dev"));
        insertCustomer(*db, QStringLiteral("a"), QStringLiteral("A"), 100, 0);
        insertCustomer(*db, QStringLiteral("b"), QStringLiteral("B"), 100, 0);
        // A snapshot: both rows are held as they were at 100, and markSynced later gets these
        // copies rather than the current rows.
        const Rows read = db->unsentRows(QStringLiteral("customers"), 200);
        QCOMPARE(read.size(), 2);
        // "b" is edited while the push is under way.
        db->exec(QStringLiteral("UPDATE customers SET name = 'B2', updated_at = 101, synced = 0 WHERE id = 'b'"));
        // "b" now stands at 101 while the copy says 100, so it must stay unsent. Marking it would
        // hide the edit from unsentRows, and it would not go up with the next push.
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
        // The insert does not name synced, so this also shows that a new row counts as unsent by
        // default.
        db->exec(QStringLiteral(
            "INSERT INTO stock_moves (id, product_id, qty, reason, updated_at) VALUES ('m', 'p', 1, 'adjust', 1)"));
        db->saveSettings({{QStringLiteral("currency"), QStringLiteral("PKR")}});
        // Customer "a", the stock move and the one setting make 3; customer "b" is already synced
        // and is left out.
        QCOMPARE(db->pendingCount(), 3);
        QCOMPARE(db->unsentRows(QStringLiteral("customers"), 1).size(), 1); // the limit holds
    }

    void tablesCoverTheSchema()
    {
        // Every travelling column exists in the store, so a push or pull never names a missing one.
        test::TempSupportDir dir;
        auto db = AppDb::open(1, QStringLiteral("dev"));
        // Adding a synced table means raising this count, and with it the 12 tables per push and
        // the 13 state entries that the service tests expect.
        QCOMPARE(syncTables().size(), 12);
        for (const SyncTable& t : syncTables()) {
            QStringList have;
            // SQLite answers table_info for an unknown table with no rows, so a misspelt table
            // name fails below at its first column.
            for (const Row& r : db->select(QStringLiteral("PRAGMA table_info(%1)").arg(t.name)))
                have << r.value(QStringLiteral("name")).toString();
            // The check runs one way: a store column that is not listed to travel goes unreported.
            for (const QString& c : t.columns)
                QVERIFY2(have.contains(c), qPrintable(t.name + QLatin1Char('.') + c));
        }
    }
};

// Runs on a QCoreApplication, so no display is needed. The .moc include after it is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestSyncStore)
#include "tst_sync_store.moc"
