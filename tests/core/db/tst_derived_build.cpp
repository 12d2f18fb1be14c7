// An older file opens at once; its totals and speed indexes are built afterwards in steps that
// commit as they go. Until a build is whole the figures come from the rows, writes made
// meanwhile are counted once, and a build stopped half way resumes to the same totals.
#include "core/db/derived_build.h"
#include "core/db/schema.h"
#include "store_fixture.h"

#include <QRandomGenerator>

using namespace tovik;
using namespace tovik::test;

namespace {

constexpr qint64 kDayMs = 24LL * 3600 * 1000;

qint64 startOf(QDate d) { return d.startOfDay().toMSecsSinceEpoch(); }

// Two years of sales by three cashiers: credit, tax inside and on top, returns, voids, cash.
struct Shop : StoreFixture {
    qint64 now = at(2025, 1, 5);
    QList<Row> products;
    QStringList sales;
    QRandomGenerator rng{77};

    Shop()
    {
        db->setNowFunction([this] { return now; });
        for (int i = 0; i < 9; ++i)
            products << product(QStringLiteral("Item %1").arg(i), 30 + 11 * i, 20 + 7 * i,
                                {{QStringLiteral("min_stock"), i % 3 == 0 ? 5.0 : 0.0}});
        const QString customer = db->saveCustomer(Row{{QStringLiteral("name"), QStringLiteral("Ayesha")}});
        const QStringList cashiers{QString(), QStringLiteral("Ali"), QStringLiteral("Sana")};
        for (int k = 0; k < 90; ++k) {
            now = startOf(QDate(2025, 1, 5).addDays(k * 7)) + (9 + k % 10) * 3600000LL;
            QList<CartLine> lines;
            for (int n = 1 + k % 3; n > 0; --n)
                lines << line(products[int(rng.bounded(quint32(products.size())))], 1 + k % 4);
            const bool credit = k % 6 == 0;
            sales << db->completeSale(cashiers[k % 3], credit ? customer : QString(), lines, QStringLiteral("cash"),
                                      k % 4 == 0, k % 5 == 0 ? 10 : 0, credit ? 20 : 1e6, 0)
                         .value(QStringLiteral("id"))
                         .toString();
            if (k % 13 == 4)
                db->voidSale(sales.last());
            else if (k % 8 == 3)
                db->returnItems(sales.last(),
                                {{db->saleItems(sales.last()).first().value(QStringLiteral("id")).toString(), 1}},
                                QString(), true);
            if (k % 9 == 1)
                db->addCash(QStringLiteral("expense"), false, QStringLiteral("tea"), 15 + k);
        }
        now = at(2026, 9, 1);
    }

    void reopen()
    {
        db.reset();
        db = AppDb::open(7, kDeviceId);
        db->setNowFunction([this] { return now; });
    }
};

QStringList objects(AppDb& db, const QString& where)
{
    QStringList out;
    for (const Row& r : db.select(QStringLiteral("SELECT type, name FROM sqlite_master WHERE ") + where))
        out << r.value(QStringLiteral("type")).toString() + QLatin1Char(' ')
                   + r.value(QStringLiteral("name")).toString();
    return out;
}

void dropAll(AppDb& db, const QStringList& what)
{
    for (const QString& o : what)
        db.exec(QStringLiteral("DROP %1 IF EXISTS %2")
                    .arg(o.section(QLatin1Char(' '), 0, 0).toUpper(), o.section(QLatin1Char(' '), 1)));
}

// Makes the open file look like one of an older build, then closes it.
void makeOlder(Shop& s, const QString& kind)
{
    AppDb& db = *s.db;
    const QString queryIndexes = [] {
        QStringList names;
        for (const schema::QueryIndex& ix : schema::queryIndexes())
            names << QLatin1Char('\'') + ix.name + QLatin1Char('\'');
        return names.join(QLatin1Char(','));
    }();
    if (kind == QLatin1String("months only")) {
        // The build before day totals: month and year rows, triggers without days.
        db.exec(QStringLiteral("DELETE FROM totals_sales WHERE period LIKE 'D%'"));
        db.exec(QStringLiteral("DELETE FROM totals_periods WHERE period LIKE 'D%'"));
        db.exec(QStringLiteral("DROP TRIGGER trg_totals_sales_ins"));
        db.exec(QStringLiteral("CREATE TRIGGER trg_totals_sales_ins AFTER INSERT ON sales BEGIN SELECT 1; END"));
        db.exec(QStringLiteral("DROP INDEX ix_sales_invoice"));
    } else {
        dropAll(db, objects(db, QStringLiteral("(type = 'table' AND (name LIKE 'totals_%' OR name = "
                                               "'derived_marks')) OR type = 'trigger' OR (type = 'index' AND "
                                               "name IN (%1))")
                                    .arg(queryIndexes)));
        if (kind == QLatin1String("version 3")) {
            db.exec(QStringLiteral("DROP TABLE sale_returns"));
            db.exec(QStringLiteral("ALTER TABLE products DROP COLUMN tax_rate"));
            db.exec(QStringLiteral("ALTER TABLE sale_items DROP COLUMN tax_rate"));
            db.exec(QStringLiteral("PRAGMA user_version = 3"));
        }
    }
    s.db.reset();
}

QString cell(const QVariant& v)
{
    return v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'f', 4) : v.toString();
}

QString rowText(const QVariantMap& m)
{
    QStringList cells;
    for (auto it = m.cbegin(); it != m.cend(); ++it)
        cells << it.key() + QLatin1Char('=') + cell(it.value());
    return cells.join(QLatin1Char(' '));
}

// Every figure a person reads that a derived table can serve: reports of whole and cut periods,
// stock per product, stock value, low stock, cash openings.
QStringList figures(AppDb& db)
{
    QStringList out;
    const QList<QPair<qint64, qint64>> periods{{startOf(QDate(2025, 1, 1)), startOf(QDate(2026, 1, 1)) - 1},
                                               {startOf(QDate(2025, 3, 1)), startOf(QDate(2025, 4, 1)) - 1},
                                               {startOf(QDate(2025, 3, 9)) + 3600000, startOf(QDate(2025, 11, 2))},
                                               {startOf(QDate(2026, 9, 1)), startOf(QDate(2026, 9, 2)) - 1},
                                               {0, std::numeric_limits<qint64>::max()}};
    for (const auto& p : periods) {
        Row r = db.report(p.first, p.second);
        QStringList top;
        for (const QVariant& v : r.take(QStringLiteral("top")).toList())
            top << rowText(v.toMap());
        top.sort(); // equal quantities come in either order
        QStringList cashiers;
        for (const QVariant& v : r.take(QStringLiteral("by_cashier")).toList())
            cashiers << rowText(v.toMap());
        out << rowText(r) << top << cashiers;
    }
    for (const Row& p : db.products(ProductQuery(QString(), QString(), false, 100000)))
        out << p.value(QStringLiteral("name")).toString() + QLatin1Char(' ') + cell(p.value(QStringLiteral("qty")));
    for (const Row& p : db.products(ProductQuery(QString(), QString(), true, 100000)))
        out << QStringLiteral("low ") + p.value(QStringLiteral("name")).toString();
    out << rowText(db.stockValue());
    for (const QDate d : {QDate(2025, 2, 1), QDate(2025, 8, 17), QDate(2026, 9, 1)})
        out << rowText(db.cashSummary(startOf(d), startOf(d) + 30 * kDayMs));
    return out;
}

// The derived tables themselves, for comparing one build with another.
QStringList derivedRows(AppDb& db)
{
    QStringList out;
    // Triggers leave a voided sale's buckets at nought where a build from the rows has none; line
    // keys are numbered in the order products first came, so lines are compared by product.
    for (const char* sql :
         {"SELECT 'sales', * FROM totals_sales WHERE n != 0 ORDER BY period, cashier",
          "SELECT 'lines', t.period, k.product_id, k.name, t.n, t.qty, t.revenue, t.profit FROM totals_lines t JOIN "
          "totals_keys k ON k.k = t.k WHERE t.n != 0 ORDER BY 2, 3, 4",
          "SELECT 'periods', * FROM totals_periods ORDER BY period",
          "SELECT 'stock', * FROM totals_stock ORDER BY product_id", "SELECT 'cash', * FROM totals_cash ORDER BY day"})
        for (const Row& r : db.select(QLatin1String(sql)))
            out << rowText(r);
    return out;
}

// The derived tables as a build from nothing makes them from the rows now in the file.
QStringList rebuiltFromRows(Shop& s)
{
    dropAll(*s.db, objects(*s.db, QStringLiteral("(type = 'table' AND (name LIKE 'totals_%' OR name = "
                                                 "'derived_marks')) OR type = 'trigger'")));
    s.reopen();
    s.db->finishBuilds();
    return derivedRows(*s.db);
}

void stepsOfRows(AppDb& db, int steps, int chunk)
{
    // The speed indexes come first; the rows after them.
    while (!schema::missingQueryIndexes(db.connection()).isEmpty())
        derived::step(db.connection(), chunk);
    for (int k = 0; k < steps; ++k)
        QVERIFY(!derived::step(db.connection(), chunk).finished);
}

} // namespace

class TestDerivedBuild : public QObject {
    Q_OBJECT

private slots:
    void olderFilesOpenAtOnceAndBuildAfter_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("without any derived table") << QStringLiteral("none");
        QTest::newRow("month and year totals of the previous build") << QStringLiteral("months only");
        QTest::newRow("version 3") << QStringLiteral("version 3");
    }

    void olderFilesOpenAtOnceAndBuildAfter()
    {
        QFETCH(QString, kind);
        Shop s;
        const QStringList before = figures(*s.db);
        const QStringList derivedBefore = derivedRows(*s.db);
        makeOlder(s, kind);
        s.reopen();
        // The open did only what the file needs to be right: the totals are still to come.
        QVERIFY(s.db->buildsPending());
        // Totals of an older shape are made again, every kind of bucket, after the open; the old
        // ones wait aside to be dropped then.
        QVERIFY(!s.db->derivedReady("report"));
        QCOMPARE(objects(*s.db, QStringLiteral("name LIKE 'derived_old_%'")).isEmpty(),
                 kind != QLatin1String("months only"));
        QCOMPARE(s.db->scalar(QStringLiteral("SELECT COUNT(*) FROM totals_sales")).toInt(), 0);
        QCOMPARE(s.db->scalar(QStringLiteral("PRAGMA user_version")).toInt(), schema::kVersion);
        // Meanwhile every figure is read from the rows.
        const QStringList meanwhile = figures(*s.db);
        if (kind != QLatin1String("version 3"))
            QCOMPARE(meanwhile, before);
        s.db->finishBuilds();
        QVERIFY(!s.db->buildsPending());
        for (const char* build : {"report", "stock", "cash"})
            QVERIFY(s.db->derivedReady(build));
        QVERIFY(schema::missingQueryIndexes(s.db->connection()).isEmpty());
        // The older totals set aside at the open are gone with the build.
        QCOMPARE(objects(*s.db, QStringLiteral("name LIKE 'derived_old_%'")), QStringList{});
        QCOMPARE(figures(*s.db), meanwhile);
        if (kind != QLatin1String("version 3"))
            QCOMPARE(derivedRows(*s.db), derivedBefore);
        // The next open has nothing left to do.
        s.reopen();
        QVERIFY(!s.db->buildsPending());
    }

    // Writes of every kind between the steps, on rows the build has passed and rows it has not.
    void writesDuringTheBuildAreCountedOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("chunk");
        const QString none = QStringLiteral("none"), months = QStringLiteral("months only");
        QTest::newRow("before the first row") << none << 0 << 25;
        QTest::newRow("early in the sales") << none << 1 << 25;
        QTest::newRow("in the lines") << none << 7 << 25;
        QTest::newRow("in the moves") << none << 16 << 25;
        QTest::newRow("in the lines, long steps") << none << 2 << 200;
        QTest::newRow("in the sales, totals of the build before") << months << 2 << 25;
    }

    void writesDuringTheBuildAreCountedOnce()
    {
        QFETCH(QString, kind);
        QFETCH(int, steps);
        QFETCH(int, chunk);
        Shop s;
        makeOlder(s, kind);
        s.reopen();
        stepsOfRows(*s.db, steps, chunk);
        const qint64 dayStart = startOf(QDate(2026, 9, 1));
        const qint64 countBefore =
            s.db->report(0, std::numeric_limits<qint64>::max()).value(QStringLiteral("count")).toLongLong();
        // A sale today, a void and a return of old sales on both sides of where the build is,
        // a product's new price and stock, a cash entry.
        const Row sale = s.sell({Shop::line(s.products[1], 3)}, 1e6, QString(), 0, QStringLiteral("Ali"));
        s.db->voidSale(s.sales[3]);
        s.db->voidSale(s.sales[70]);
        s.db->returnItems(s.sales[20],
                          {{s.db->saleItems(s.sales[20]).first().value(QStringLiteral("id")).toString(), 1}}, QString(),
                          true);
        Row dearer = s.products[4];
        dearer.insert(QStringLiteral("sale_price"), 500.0);
        s.db->saveProduct(dearer, false, -2);
        s.db->addCash(QStringLiteral("capital"), true, QStringLiteral("owner"), 1000);
        // The same sale's rows coming again from the service change nothing.
        for (const QString& table :
             {QStringLiteral("sales"), QStringLiteral("sale_items"), QStringLiteral("stock_moves")})
            s.db->applyPulled(table, s.db->unsentRows(table, 100000));
        const QStringList meanwhile = figures(*s.db);
        s.db->finishBuilds();
        QCOMPARE(figures(*s.db), meanwhile);
        const Row today = s.db->report(dayStart, dayStart + kDayMs - 1);
        QCOMPARE(today.value(QStringLiteral("count")).toLongLong(), 1);
        // Today's takings: the new sale, less what today's return gave back.
        QCOMPARE(today.value(QStringLiteral("sales")).toDouble() + today.value(QStringLiteral("returns")).toDouble(),
                 sale.value(QStringLiteral("total")).toDouble());
        // One sale more, two fewer voided.
        QCOMPARE(s.db->report(0, std::numeric_limits<qint64>::max()).value(QStringLiteral("count")).toLongLong(),
                 countBefore + 1 - 2);
        const QStringList built = derivedRows(*s.db);
        QCOMPARE(built, rebuiltFromRows(s));
    }

    // A till closed (or killed) half way: the next open goes on where the last commit was.
    void aBuildStoppedHalfWayResumes_data()
    {
        QTest::addColumn<int>("steps");
        QTest::newRow("after the indexes") << 0;
        QTest::newRow("in the sales") << 2;
        QTest::newRow("in the lines") << 9;
        QTest::newRow("in the stock") << 15;
    }

    void aBuildStoppedHalfWayResumes()
    {
        QFETCH(int, steps);
        Shop s;
        const QStringList want = figures(*s.db);
        const QStringList wantRows = derivedRows(*s.db);
        makeOlder(s, QStringLiteral("none"));
        s.reopen();
        stepsOfRows(*s.db, steps, 20);
        s.reopen();
        QVERIFY(s.db->buildsPending());
        QCOMPARE(figures(*s.db), want);
        s.db->finishBuilds();
        QCOMPARE(figures(*s.db), want);
        QCOMPARE(derivedRows(*s.db), wantRows);
    }

    // A backup taken half way is a file of its own rows: its unfinished totals start again
    // there, so a restored copy ends with the same figures.
    void aBackupTakenHalfWayBuildsAgainFromItsRows()
    {
        Shop s;
        const QStringList want = figures(*s.db);
        makeOlder(s, QStringLiteral("none"));
        s.reopen();
        stepsOfRows(*s.db, 6, 20);
        const QString copy = QDir(AppDb::databaseFolder()).filePath(QStringLiteral("copy.db"));
        AppDb::writeBackup(s.db->filePath(), copy, AppDb::BackupInfo{7, kDeviceId, s.now, schema::kVersion});
        auto restored = AppDb::openFile(copy, kDeviceId);
        restored->setNowFunction([&s] { return s.now; });
        QVERIFY(restored->buildsPending());
        QCOMPARE(restored->scalar(QStringLiteral("SELECT COUNT(*) FROM derived_marks WHERE mark IS NOT NULL")).toInt(),
                 0);
        restored->finishBuilds();
        QCOMPARE(figures(*restored), want);
    }

    // The thread that builds after the open: it reports its progress and ends by itself.
    void theBuilderThreadFinishesAndTellsTheStore()
    {
        Shop s;
        makeOlder(s, QStringLiteral("none"));
        s.reopen();
        QList<int> seen;
        bool done = false;
        connect(s.db.get(), &AppDb::buildChanged, this, [&] {
            seen << s.db->buildPercent();
            done = !s.db->buildsPending();
        });
        s.db->startBuilds();
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QVERIFY(s.db->buildError().isEmpty());
        QCOMPARE(seen.last(), 100);
        QVERIFY(std::is_sorted(seen.cbegin(), seen.cend()));
        QVERIFY(s.db->derivedReady("report"));
    }
};

QTEST_GUILESS_MAIN(TestDerivedBuild)
#include "tst_derived_build.moc"
