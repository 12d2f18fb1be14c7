// The store's side of a sync in bulk: pull pages stored several rows to a statement with one read
// of the local rows, push text written straight from the rows, sent marks in one statement.
#include "core/db/app_db.h"
#include "core/sync/sync_tables.h"
#include "support/store_contents.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace tovik;

namespace {

QJsonArray parse(const QByteArray& text) { return QJsonDocument::fromJson(text).array(); }

// Local rows a page meets: (table, id, values) written as they stand, sent or not.
struct LocalRow {
    QString table;
    Row row;
};

} // namespace

Q_DECLARE_METATYPE(QList<LocalRow>)

namespace {

void writeLocal(AppDb& db, const LocalRow& local)
{
    QStringList columns, marks;
    QVariantList values;
    for (auto it = local.row.cbegin(); it != local.row.cend(); ++it) {
        columns << it.key();
        marks << QStringLiteral("?");
        values << it.value();
    }
    db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(local.table, columns.join(u','), marks.join(u',')),
            values);
}

// The whole of a store a sync may change: the synced tables with their sent flags, the stock
// totals and the newest stamp pulled.
QMap<QString, Rows> everything(AppDb& db)
{
    QMap<QString, Rows> out = test::syncedContents(db);
    for (const SyncTable& t : syncTables())
        out.insert(t.name + QStringLiteral(".synced"),
                   db.select(QStringLiteral("SELECT id, synced FROM %1 ORDER BY id").arg(t.name)));
    out.insert(QStringLiteral("totals_stock"), db.select(QStringLiteral("SELECT * FROM totals_stock ORDER BY 1")));
    out.insert(QStringLiteral("sync_meta"), db.select(QStringLiteral("SELECT * FROM sync_meta ORDER BY key")));
    return out;
}

QJsonObject product(int i, qint64 at)
{
    return {{QStringLiteral("id"), QStringLiteral("p%1").arg(i, 4, 10, QLatin1Char('0'))},
            {QStringLiteral("updated_at"), at},
            {QStringLiteral("name"), QStringLiteral("Product %1").arg(i)},
            {QStringLiteral("barcode"), QStringLiteral("89%1").arg(i)},
            {QStringLiteral("sale_price"), 100.5 + i},
            {QStringLiteral("purchase_price"), 80},
            {QStringLiteral("min_stock"), i % 3},
            {QStringLiteral("deleted"), 0}};
}

QJsonObject sale(int i)
{
    return {{QStringLiteral("id"), QStringLiteral("s%1").arg(i, 4, 10, QLatin1Char('0'))},
            {QStringLiteral("updated_at"), 1000 + i},
            {QStringLiteral("invoice_no"), QStringLiteral("A-%1").arg(i)},
            {QStringLiteral("total"), 0.1 + 0.2 * i},
            {QStringLiteral("paid"), 0.1 + 0.2 * i},
            {QStringLiteral("payment_method"), QStringLiteral("cash")},
            {QStringLiteral("tax_incl"), true}};
}

QJsonArray many(int count, const std::function<QJsonObject(int)>& make)
{
    QJsonArray out;
    for (int i = 0; i < count; ++i)
        out.append(make(i));
    return out;
}

} // namespace

class TestSyncBatches : public QObject {
    Q_OBJECT

private slots:
    // A page stored at once must leave the store exactly as its rows stored one at a time do (the
    // merge, the kept local rows, the totals the triggers keep), whatever number of rows it has.
    void aPageStoresWhatItsRowsStoreOneByOne_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QJsonArray>("page");
        QTest::addColumn<QList<LocalRow>>("locals");
        const qint64 at = 1766000000000;
        for (int n : {1, 3, 4, 15, 16, 59, 60, 61, 150, 500})
            QTest::addRow("%d new products", n)
                << QStringLiteral("products") << many(n, [at](int i) { return product(i, at); }) << QList<LocalRow>{};
        for (int n : {1, 60, 130})
            QTest::addRow("%d sales", n) << QStringLiteral("sales") << many(n, sale) << QList<LocalRow>{};

        // Local rows of every kind among new ones: newer and unsent (kept), older (replaced),
        // equal, edited in one column later than the pulled row (merged, goes back up).
        QList<LocalRow> locals;
        const auto local = [](int i, qint64 at, int synced, const QString& stamps) {
            Row r{{QStringLiteral("id"), QStringLiteral("p%1").arg(i, 4, 10, QLatin1Char('0'))},
                  {QStringLiteral("name"), QStringLiteral("Local %1").arg(i)},
                  {QStringLiteral("sale_price"), 7.25},
                  {QStringLiteral("updated_at"), at},
                  {QStringLiteral("synced"), synced}};
            if (!stamps.isEmpty())
                r.insert(QStringLiteral("col_stamps"), stamps);
            return LocalRow{QStringLiteral("products"), r};
        };
        locals << local(2, at + 50, 0, {}) << local(5, at - 50, 1, {}) << local(8, at, 1, {})
               << local(11, at + 10, 1, QStringLiteral(R"({"name":%1})").arg(at - 100))
               << local(70, at + 10, 0, QStringLiteral(R"({"sale_price":%1})").arg(at - 100));
        QJsonArray mixed = many(80, [at](int i) { return product(i, at); });
        QTest::newRow("products meeting local rows") << QStringLiteral("products") << mixed << locals;

        // Pulled rows with stamps of their own, members missing (stored as NULL), a bool, a
        // number for a text column.
        QJsonArray odd;
        QJsonObject stamped = product(1, at);
        stamped.insert(QStringLiteral("stamps"), QJsonObject{{QStringLiteral("barcode"), double(at - 5)}});
        odd << stamped
            << QJsonObject{{QStringLiteral("id"), QStringLiteral("p0002")},
                           {QStringLiteral("updated_at"), at},
                           {QStringLiteral("name"), QStringLiteral("Bare")},
                           {QStringLiteral("active"), true},
                           {QStringLiteral("tax_rate"), 17}};
        QTest::newRow("stamps, missing members, bools") << QStringLiteral("products") << odd << locals.mid(0, 1);

        // One row named twice: the second merges with what the first wrote.
        QJsonObject first = product(3, at);
        QJsonObject second = product(3, at + 5);
        second.insert(QStringLiteral("name"), QStringLiteral("Renamed"));
        second.insert(QStringLiteral("stamps"), QJsonObject{{QStringLiteral("sale_price"), double(at - 1)}});
        QJsonArray twice = many(70, [at](int i) { return product(i + 10, at); });
        twice.prepend(first);
        twice.append(second);
        QTest::newRow("a row named twice") << QStringLiteral("products") << twice << locals;
    }

    void aPageStoresWhatItsRowsStoreOneByOne()
    {
        QFETCH(QString, table);
        QFETCH(QJsonArray, page);
        QFETCH(QList<LocalRow>, locals);
        test::TempSupportDir dir;
        auto byRow =
            AppDb::openFile(QDir(AppDb::databaseFolder()).filePath(QStringLiteral("one.db")), QStringLiteral("dev"));
        auto byPage =
            AppDb::openFile(QDir(AppDb::databaseFolder()).filePath(QStringLiteral("page.db")), QStringLiteral("dev"));
        for (const LocalRow& l : locals) {
            writeLocal(*byRow, l);
            writeLocal(*byPage, l);
        }
        for (const QJsonValue& v : page)
            byRow->applyPulled(table, {v.toObject().toVariantMap()});
        byPage->applyPulledJson(table, page);
        QCOMPARE(everything(*byPage), everything(*byRow));
        QCOMPARE(byPage->scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt(),
                 byRow->scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt());
    }

    // Inside a caller's transaction the rows are part of it: rolled back with it, and `changes`
    // moves only when the caller commits.
    void aPageInsideTheCallersTransaction()
    {
        test::TempSupportDir dir;
        auto db = AppDb::open(1, QStringLiteral("dev"));
        const int before = db->changes();
        {
            AppDb::Transaction tx(*db);
            db->applyPulledJson(QStringLiteral("sales"), many(3, sale));
            QCOMPARE(db->changes(), before);
        } // not committed
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM sales")).toInt(), 0);
        db->applyPulledJson(QStringLiteral("sales"), many(3, sale));
        QCOMPARE(db->changes(), before + 1);
        QVERIFY_THROWS_EXCEPTION(DbError, db->applyPulledJson(QStringLiteral("sales"), QJsonArray{QJsonObject{}}));
        QVERIFY_THROWS_EXCEPTION(DbError,
                                 db->applyPulledJson(QStringLiteral("sales; DROP TABLE sales"), many(1, sale)));
    }

    // The push text is the rows as they travel: "id" as text, "updated_at" as a whole number,
    // every column (NULL as null), and the stamps of mergeable rows, spliced when stored in the
    // form this store writes and read otherwise.
    void pushTextIsTheRowsAsTheyTravel()
    {
        test::TempSupportDir dir;
        auto db = AppDb::open(1, QStringLiteral("dev"));
        db->exec(QStringLiteral("INSERT INTO products (id, name, description, barcode, sale_price, purchase_price, "
                                "min_stock, updated_at, col_stamps) VALUES ('a', 'Chai \"Gold\"', NULL, '0042', 12.5, "
                                "10, 3, 1766000000000, '{\"name\":1765000000000}')"));
        db->exec(QStringLiteral("INSERT INTO products (id, name, sale_price, updated_at, col_stamps) VALUES ('b', "
                                "'چاول', 0.30000000000000004, 1766000000001, '{ \"barcode\" : 5 }')"));
        db->exec(
            QStringLiteral("INSERT INTO products (id, name, updated_at, col_stamps) VALUES ('c', 'x', 1, 'junk')"));
        db->exec(QStringLiteral("INSERT INTO products (id, name, updated_at, synced) VALUES ('d', 'sent', 1, 1)"));

        const SyncTable& t = *findSyncTable(QStringLiteral("products"));
        QByteArray json = "[";
        Rows sent;
        QCOMPARE(db->unsentJson(
                     t.name, 200, [](qsizetype) { return true; }, json, sent),
                 3);
        json += ']';
        const QJsonArray rows = parse(json);
        QCOMPARE(rows.size(), 3);
        // The same objects built the long way from the rows read.
        const Rows unsent = db->unsentRows(t.name, 200);
        for (int i = 0; i < 3; ++i) {
            const Row& r = unsent[i];
            QJsonObject want{{QStringLiteral("id"), r.value(QStringLiteral("id")).toString()},
                             {QStringLiteral("updated_at"), r.value(QStringLiteral("updated_at")).toLongLong()}};
            for (const QString& c : t.columns) {
                const QVariant v = r.value(c);
                want.insert(c, v.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue::fromVariant(v));
            }
            const QString stamps = r.value(QStringLiteral("col_stamps")).toString();
            if (!stamps.isEmpty())
                want.insert(QStringLiteral("stamps"), QJsonDocument::fromJson(stamps.toUtf8()).object());
            QCOMPARE(rows[i].toObject(), want);
            QCOMPARE(sent[i].value(QStringLiteral("id")), r.value(QStringLiteral("id")));
            QCOMPARE(sent[i].value(QStringLiteral("updated_at")), r.value(QStringLiteral("updated_at")));
        }
        QCOMPARE(rows[0].toObject().value(QStringLiteral("stamps")).toObject().value(QStringLiteral("name")).toDouble(),
                 1765000000000.0);
        QCOMPARE(rows[2].toObject().value(QStringLiteral("stamps")).toObject(), QJsonObject{}); // unreadable: none

        // A row that does not fit ends the list; nothing after it is taken.
        QByteArray part;
        Rows some;
        QCOMPARE(db->unsentJson(
                     t.name, 200, [&part](qsizetype) { return part.isEmpty(); }, part, some),
                 1);
        QCOMPARE(some.size(), 1);
        QCOMPARE(parse("[" + part + "]").size(), 1);
    }

    // One statement marks a table's sent rows; a row written again since it was read (another
    // updated_at) stays unsent, and ids are bound as data whatever they hold.
    void marksOnlyRowsUnchangedSinceRead()
    {
        test::TempSupportDir dir;
        auto db = AppDb::open(1, QStringLiteral("dev"));
        const QStringList ids{QStringLiteral("plain"), QStringLiteral("quo\"te"), QStringLiteral("back\\slash"),
                              QStringLiteral("x') OR 1=1 --"), QStringLiteral("edited")};
        for (const QString& id : ids)
            db->exec(QStringLiteral("INSERT INTO customers (id, name, updated_at) VALUES (?, 'n', 10)"), {id});
        db->exec(QStringLiteral("INSERT INTO customers (id, name, updated_at) VALUES ('other', 'n', 10)"));
        Rows read;
        for (const QString& id : ids)
            read.append({{QStringLiteral("id"), id}, {QStringLiteral("updated_at"), qlonglong(10)}});
        db->exec(QStringLiteral("UPDATE customers SET updated_at = 11 WHERE id = 'edited'"));
        db->markSyncedAll({{QStringLiteral("customers"), read}, {QStringLiteral("sales"), {}}});
        const Rows unsent = db->select(QStringLiteral("SELECT id FROM customers WHERE synced = 0 ORDER BY id"));
        QCOMPARE(unsent.size(), 2);
        QCOMPARE(unsent[0].value(QStringLiteral("id")).toString(), QStringLiteral("edited"));
        QCOMPARE(unsent[1].value(QStringLiteral("id")).toString(), QStringLiteral("other"));
    }

    // The stock totals' copy of a product runs only when a column it keeps changes; a pulled row
    // that changes nothing there leaves the totals untouched.
    void productCopyRunsOnlyWhenItsColumnsChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("copied");
        QTest::newRow("name only") << QStringLiteral("name = 'Other'") << false;
        QTest::newRow("same price written again") << QStringLiteral("sale_price = 20") << false;
        QTest::newRow("synced flag") << QStringLiteral("synced = 1") << false;
        QTest::newRow("sale price") << QStringLiteral("sale_price = 21") << true;
        QTest::newRow("cost") << QStringLiteral("purchase_price = 9") << true;
        QTest::newRow("threshold") << QStringLiteral("min_stock = 4") << true;
        QTest::newRow("deleted") << QStringLiteral("deleted = 1") << true;
        QTest::newRow("threshold to NULL") << QStringLiteral("min_stock = NULL") << true;
    }

    void productCopyRunsOnlyWhenItsColumnsChange()
    {
        QFETCH(QString, change);
        QFETCH(bool, copied);
        test::TempSupportDir dir;
        auto db = AppDb::open(1, QStringLiteral("dev"));
        db->exec(QStringLiteral("INSERT INTO products (id, name, sale_price, purchase_price, min_stock, updated_at) "
                                "VALUES ('p', 'Tea', 20, 10, 2, 1)"));
        // A mark the copy would overwrite.
        db->exec(QStringLiteral("UPDATE totals_stock SET price = -1 WHERE product_id = 'p'"));
        db->exec(QStringLiteral("UPDATE products SET %1 WHERE id = 'p'").arg(change));
        QCOMPARE(db->scalar(QStringLiteral("SELECT price FROM totals_stock WHERE product_id = 'p'")).toDouble() != -1,
                 copied);
    }

    // A file whose copy trigger runs on every update gets the current one when it is opened.
    void anOlderCopyTriggerIsReplacedAtTheOpen()
    {
        test::TempSupportDir dir;
        const QString sqlOf = QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'trg_stock_products_upd'");
        {
            auto db = AppDb::open(1, QStringLiteral("dev"));
            db->exec(QStringLiteral("DROP TRIGGER trg_stock_products_upd"));
            db->exec(QStringLiteral(
                "CREATE TRIGGER trg_stock_products_upd AFTER UPDATE OF id, purchase_price, sale_price, min_stock, "
                "deleted ON products BEGIN UPDATE totals_stock SET live = 0 WHERE product_id = OLD.id AND OLD.id "
                "IS NOT NEW.id; INSERT INTO totals_stock (product_id, qty, cost, price, min_stock, live) VALUES "
                "(NEW.id, 0, NEW.purchase_price, NEW.sale_price, NEW.min_stock, COALESCE(NEW.deleted, 0) = 0) ON "
                "CONFLICT(product_id) DO UPDATE SET cost = excluded.cost, price = excluded.price, min_stock = "
                "excluded.min_stock, live = excluded.live; END"));
        }
        auto db = AppDb::open(1, QStringLiteral("dev"));
        QVERIFY(db->scalar(sqlOf).toString().contains(QStringLiteral(" WHEN ")));
        db->exec(QStringLiteral("INSERT INTO products (id, name, sale_price, updated_at) VALUES ('p', 'Tea', 5, 1)"));
        db->exec(QStringLiteral("UPDATE products SET sale_price = 6 WHERE id = 'p'"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT price FROM totals_stock WHERE product_id = 'p'")).toDouble(), 6.0);
    }

    // Commits that need not wait for the disk: only while the guard lives, and only when it
    // began outside a transaction.
    void refetchableCommitsLeaveTheConnectionAsItWas()
    {
        test::TempSupportDir dir;
        auto db = AppDb::open(1, QStringLiteral("dev"));
        const auto setting = [&db](const char* name) {
            return db->scalar(QStringLiteral("PRAGMA %1").arg(QLatin1String(name))).toInt();
        };
        QCOMPARE(setting("synchronous"), 2);
        {
            AppDb::RefetchableCommits relaxed(*db);
            QCOMPARE(setting("synchronous"), 1);
            QCOMPARE(setting("temp_store"), 2);
            AppDb::Transaction tx(*db);
            db->applyPulledJson(QStringLiteral("sales"), many(2, sale));
            tx.commit();
        }
        QCOMPARE(setting("synchronous"), 2);
        QCOMPARE(setting("temp_store"), 0);
        {
            AppDb::Transaction tx(*db);
            AppDb::RefetchableCommits inside(*db); // too late for this transaction: nothing changes
            QCOMPARE(setting("synchronous"), 2);
            tx.commit();
        }
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM sales")).toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(TestSyncBatches)
#include "tst_sync_batches.moc"
