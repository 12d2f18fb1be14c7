// Copies of the shop's store: made while the till sells, refused when they cannot be trusted,
// swapped in with the current file kept aside, and the daily copies in the data folder.
#include "core/backup/backup_service.h"
#include "core/cart/cart_line.h"
#include "core/db/app_db.h"
#include "core/session/app_paths.h"
#include "core/session/session.h"
#include "support/test_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

using namespace tovik;

namespace {

// Gives an empty array when the file cannot be opened, so a file that is missing before and after
// a step compares as unchanged.
QByteArray digest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Answers of a closed SQLite file, read over a connection of the test's own.
struct Peek {
    // Qt replaces a connection when another is added under the same name, so each Peek takes a new
    // name and two can be open in one test.
    QString name = QStringLiteral("peek-") + newId();
    QSqlDatabase db;
    explicit Peek(const QString& path)
    {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
    }
    ~Peek()
    {
        db.close();
        // The member handle has to be let go before removeDatabase, or Qt warns that the
        // connection is still in use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    QVariant one(const QString& sql)
    {
        QSqlQuery q(db);
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }
};

// Turns a call that answers through a callback into one that returns its outcome. qWaitFor keeps
// the event loop running, which the answer needs to arrive, and gives up after 60 seconds with "no
// answer" as the error, so a check for an empty error fails with that text.
BackupOutcome await(const std::function<void(BackupService::Done)>& op)
{
    std::optional<BackupOutcome> out;
    op([&out](const BackupOutcome& o) { out = o; });
    if (!QTest::qWaitFor([&out] { return out.has_value(); }, 60000))
        return BackupOutcome{QStringLiteral("no answer"), {}, 0, 0};
    return *out;
}

// Reads the product back after saving it, so the sale lines are built from the row as stored, with
// the columns the store itself fills in. The row must exist, as the result is dereferenced
// unchecked.
Row product(AppDb& db, const QString& name, double price)
{
    const QString id = newId();
    db.saveProduct({{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("sale_price"), price}},
                   true, 1000);
    return *db.selectOne(QStringLiteral("SELECT * FROM products WHERE id = ?"), {id});
}

// One sale with two lines of the same product, the first with quantity 2. The copy test counts on
// this shape: two sale items, two stock moves and one cash entry for each sale.
void sell(AppDb& db, const Row& p)
{
    CartLine a = CartLine::fromProduct(p);
    a.qty = 2;
    db.completeSale(QString(), QString(), {a, CartLine::fromProduct(p)}, QStringLiteral("Cash"), false, 0, 1000, 0);
}

} // namespace

// Each test function, and each data row, runs against a new support folder, session and backup
// service built by init. The m_usb folder stands for the shop's removable drive and lives as long
// as the class, so cleanup empties it instead.
class TestBackup : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempSupportDir> m_dir;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<BackupService> m_backups;
    QTemporaryDir m_usb;

    // Asks the session on each call and keeps no reference, because a restore changes the store
    // behind the session and an AppDb held from before it could be gone.
    AppDb& db() { return *m_session->db(); }

    // Makes a copy in the m_usb folder and returns its path, or an empty string when the backup
    // failed; callers check for that before using the file.
    QString backUp()
    {
        const BackupOutcome out =
            await([&](BackupService::Done d) { m_backups->backUpTo(m_usb.path(), this, std::move(d)); });
        return out.error.isEmpty() ? out.path : QString();
    }

private slots:
    void init()
    {
        // The folder comes first so that it is in place when the session opens its store; the
        // service is built last because it takes the session.
        m_dir = std::make_unique<test::TempSupportDir>();
        m_session = test::signedInSession();
        m_backups = std::make_unique<BackupService>(*m_session);
    }

    void cleanup()
    {
        // Taken down in the reverse order of init, so the service goes before the session it was
        // built on, and the session before the folder.
        m_backups.reset();
        m_session.reset();
        m_dir.reset();
        // Removes the folder itself along with the copies in it, so it is made again for the next
        // test to write to.
        QDir(m_usb.path()).removeRecursively();
        QDir().mkpath(m_usb.path());
    }

    void copyDuringSalesIsWholeAndSound()
    {
        // Enough rows that copying takes a while.
        {
            // One transaction for all the inserts; committing 20000 rows one at a time would make
            // the setup very slow.
            AppDb::Transaction t(db());
            for (int i = 0; i < 20000; ++i)
                db().exec(QStringLiteral("INSERT INTO customers (id, name, phone, updated_at, synced) "
                                         "VALUES (?, ?, '0300', 1, 1)"),
                          {newId(), QStringLiteral("Customer %1").arg(i)});
            t.commit();
        }
        const Row tea = product(db(), QStringLiteral("Tea"), 100);
        for (int i = 0; i < 5; ++i)
            sell(db(), tea);
        const int before = db().scalar(QStringLiteral("SELECT COUNT(*) FROM sales")).toInt();

        std::optional<BackupOutcome> out;
        m_backups->backUpTo(m_usb.path(), this, [&out](const BackupOutcome& o) { out = o; });
        // Still true right after the call, as no event has been processed yet; the first sale
        // below is therefore made while the copy is pending.
        QVERIFY(m_backups->busy());
        int during = 0;
        // The answer comes through the event loop, so at least one sale is rung up meanwhile.
        do {
            sell(db(), tea);
            ++during;
            // Lets a finished copy deliver its answer between two sales. The bound of 20000 sales
            // ends the loop if the answer never comes, and the check after it then fails.
            QCoreApplication::processEvents();
        } while (!out && during < 20000);
        QVERIFY(out.has_value());
        QVERIFY2(out->error.isEmpty(), qPrintable(out->error));
        QVERIFY(!m_backups->busy());
        const int after = db().scalar(QStringLiteral("SELECT COUNT(*) FROM sales")).toInt();
        // No sale made during the copy was lost or doubled in the live store: with 5 before and 30
        // during, it must hold 35.
        QCOMPARE(after, before + during);

        QVERIFY(QFile::exists(out->path));
        // Neither the unfinished file nor a write-ahead log may stay beside the copy, which has to
        // be complete as one file that can be carried away.
        QVERIFY(!QFile::exists(out->path + QStringLiteral(".part")));
        QVERIFY(!QFile::exists(out->path + QStringLiteral("-wal")));
        Peek copy(out->path);
        QCOMPARE(copy.one(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QCOMPARE(copy.one(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
        QCOMPARE(copy.one(QStringLiteral("SELECT account_id FROM backup_info")).toLongLong(), qint64(42));
        QCOMPARE(copy.one(QStringLiteral("SELECT COUNT(*) FROM customers")).toInt(), 20000);
        const int copied = copy.one(QStringLiteral("SELECT COUNT(*) FROM sales")).toInt();
        // The copy may show the store at any moment of the run, so the exact number is open. With
        // 5 sales before and 35 after, anything from 5 to 35 is right, but the related rows below
        // must match whichever it is.
        QVERIFY2(copied >= before && copied <= after, qPrintable(QString::number(copied)));
        // Each copied sale is whole: both its lines, their stock moves and its cash entry.
        QCOMPARE(copy.one(QStringLiteral("SELECT COUNT(*) FROM sale_items")).toInt(), 2 * copied);
        QCOMPARE(copy.one(QStringLiteral("SELECT COUNT(*) FROM stock_moves WHERE reason = 'sale'")).toInt(),
                 2 * copied);
        QCOMPARE(copy.one(QStringLiteral("SELECT COUNT(*) FROM cash_entries WHERE category = 'sale'")).toInt(), copied);
    }

    void refusedCopyLeavesEverythingAsItWas_data()
    {
        // The kind selects how the test body spoils a good backup, and the message is the exact
        // error that checkRestore must then give.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("damaged") << "damaged"
                                 << "This backup is damaged and cannot be restored.";
        QTest::newRow("not a database") << "text"
                                        << "This file is not a Tovik POS backup, or it is damaged.";
        QTest::newRow("a store file, not a backup") << "store"
                                                    << "This file is not a Tovik POS backup, or it is damaged.";
        QTest::newRow("another account") << "foreign"
                                         << "This backup belongs to another shop account.";
        QTest::newRow("newer app") << "newer"
                                   << "This backup was made by a newer version of Tovik POS. Update the app first.";
        QTest::newRow("missing file") << "missing"
                                      << "The backup file could not be read.";
    }
    // Makes a good backup, spoils or swaps it by kind, and notes the state of the file, the store
    // and the session. The check must then refuse it with the expected message and leave all of
    // these as they were noted.
    void refusedCopyLeavesEverythingAsItWas()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const Row tea = product(db(), QStringLiteral("Tea"), 100);
        for (int i = 0; i < 50; ++i)
            sell(db(), tea);
        QString file = backUp();
        QVERIFY(!file.isEmpty());
        if (kind == QLatin1String("damaged")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Overwrites 8192 bytes from the middle on. The start of the file, with its SQLite
            // header, stays intact, so it still looks like a database and the damage has to be
            // found further in.
            f.seek(f.size() / 2);
            f.write(QByteArray(8192, '\x5a'));
        } else if (kind == QLatin1String("text")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("name,price\nTea,100\n");
        } else if (kind == QLatin1String("store")) {
            file = m_usb.filePath(QStringLiteral("pos_42.db"));
            auto other = AppDb::openFile(file, QStringLiteral("x"));
            other->close();
        } else if (kind == QLatin1String("foreign")) {
            // The temporary Peek is destroyed at the end of this statement, so its connection is
            // closed and the change is on disk before the digest is taken. The session's account
            // is 42, which makes 43 a foreign one.
            Peek(file).one(QStringLiteral("UPDATE backup_info SET account_id = 43"));
        } else if (kind == QLatin1String("newer")) {
            Peek(file).one(QStringLiteral("PRAGMA user_version = 99"));
        } else if (kind == QLatin1String("missing")) {
            file = m_usb.filePath(QStringLiteral("gone.db"));
        }
        // Taken after the spoiling, so the later comparison shows whether the check itself wrote
        // to the chosen file.
        const QByteArray chosen = digest(file);
        const QString live = db().filePath();
        const int sales = db().scalar(QStringLiteral("SELECT COUNT(*) FROM sales")).toInt();
        QSignalSpy told(m_session.get(), &Session::changed);

        const BackupOutcome out =
            await([&](BackupService::Done d) { m_backups->checkRestore(file, this, std::move(d)); });
        QCOMPARE(out.error, message);
        QVERIFY(out.path.isEmpty());
        // A refused outcome has no path, so handing it to restore anyway must do nothing but
        // return this message.
        QCOMPARE(m_backups->restore(out), QStringLiteral("Nothing to restore"));
        QCOMPARE(digest(file), chosen);
        QCOMPARE(told.count(), 0);
        QCOMPARE(db().filePath(), live);
        QVERIFY(!QFile::exists(live + QStringLiteral(".restoring")));
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM sales")).toInt(), sales);
        sell(db(), tea); // the till goes on
    }

    // Follows the number of sales: 1 is in the copy, 3 more make 4 in the live store, the restore
    // brings it back to 1 with the 4 kept aside, and one more sale makes 2.
    void restoreSwapsInTheCopyAndKeepsTheCurrentFile()
    {
        const Row tea = product(db(), QStringLiteral("Tea"), 100);
        sell(db(), tea);
        db().exec(QStringLiteral("UPDATE sales SET synced = 1"));
        // Marks written before the copy is made, to see afterwards which of them survive the
        // restore: the cursor should, the origin should not.
        db().setSyncState({{QStringLiteral("cursor:sales"), QStringLiteral("99")},
                           {QStringLiteral("origin"), QStringLiteral("before")}});
        const QString file = backUp();
        QVERIFY(!file.isEmpty());
        for (int i = 0; i < 3; ++i)
            sell(db(), tea); // after the copy, not yet sent
        const int unsent = db().pendingCount();
        QVERIFY(unsent > 0);

        const BackupOutcome checked =
            await([&](BackupService::Done d) { m_backups->checkRestore(file, this, std::move(d)); });
        QVERIFY2(checked.error.isEmpty(), qPrintable(checked.error));
        // The check reports how many unsent rows the current store holds, which are the ones a
        // restore would take out of use.
        QCOMPARE(checked.pending, unsent);
        QVERIFY(checked.madeAt > 0);
        QSignalSpy told(m_session.get(), &Session::changed);
        // An empty string means success; otherwise restore returns the reason as text.
        QCOMPARE(m_backups->restore(checked), QString());
        QVERIFY(told.count() >= 1);

        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM sales")).toInt(), 1);
        // The copy carries a backup_info table, as the first test reads from it, but the live
        // store must not keep it after the swap.
        QVERIFY(!db().selectOne(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'backup_info'")));
        // The copy's own cursors come with it; it pushes under a new name, so the rows this till
        // sent after the copy was made come back too.
        QCOMPARE(db().syncState().value(QStringLiteral("cursor:sales")), QStringLiteral("99"));
        QVERIFY(db().syncState().value(QStringLiteral("origin")).isEmpty());
        QVERIFY(!QFile::exists(checked.path));
        const QStringList kept = QDir(BackupService::replacedFolder()).entryList({QStringLiteral("*.db")});
        // The replaced store must be there exactly once, and the Peek below proves it is the one
        // with all 4 sales.
        QCOMPARE(kept.size(), 1);
        Peek aside(QDir(BackupService::replacedFolder()).filePath(kept.first()));
        QCOMPARE(aside.one(QStringLiteral("SELECT COUNT(*) FROM sales")).toInt(), 4);
        sell(db(), tea); // the restored file takes new sales
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM sales")).toInt(), 2);
    }

    // Calls the session's restoreStore directly with a file that is no database, because
    // checkRestore would refuse such a file before any swap. This reaches the step where the swap
    // has begun and has to be undone.
    void aSwapThatCannotOpenPutsTheOldFileBack()
    {
        const Row tea = product(db(), QStringLiteral("Tea"), 100);
        sell(db(), tea);
        const QString live = db().filePath();
        const QString staged = live + QStringLiteral(".restoring");
        QFile junk(staged);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
        // Closing writes out the buffered bytes, so the swap meets the full 4096 bytes of junk.
        junk.close();
        const QString aside = QDir(BackupService::replacedFolder()).filePath(QStringLiteral("aside.db"));
        const QString why = m_session->restoreStore(staged, aside);
        QVERIFY2(why.startsWith(QStringLiteral("The restored file could not be opened")), qPrintable(why));
        // The session must have a store open again, under the same path and with its one sale, and
        // nothing may be left at the aside path.
        QVERIFY(m_session->db());
        QCOMPARE(db().filePath(), live);
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM sales")).toInt(), 1);
        QVERIFY(!QFile::exists(aside));
        sell(db(), tea);
    }

    // Starts with eight older copies, days 01 to 08, and adds a new one. Keeping seven leaves the
    // new copy and days 08 down to 03, so 01 and 02 go and day 03 is the last in the list.
    void dailyCopiesKeepTheLastSeven()
    {
        QDir().mkpath(BackupService::dailyFolder());
        const QDir dir(BackupService::dailyFolder());
        for (int d = 1; d <= 8; ++d) {
            // The day is padded to two digits, so 1 becomes 01 as in a real date stamp.
            QFile f(dir.filePath(QStringLiteral("pos_42-daily-202611%1-090000.db").arg(d, 2, 10, QLatin1Char('0'))));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QFile other(dir.filePath(QStringLiteral("pos_7-daily-20261101-090000.db")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();

        BackupOutcome out = await([&](BackupService::Done d) { m_backups->backUpDailyIfDue(this, std::move(d)); });
        QVERIFY2(out.error.isEmpty(), qPrintable(out.error));
        const QStringList copies = BackupService::dailyCopies(42);
        QCOMPARE(copies.size(), BackupService::kKeepDaily);
        // The list runs from newest to oldest, so the copy just made comes first.
        QCOMPARE(copies.first(), out.path);
        QVERIFY(QFileInfo(copies.last()).fileName().startsWith(QStringLiteral("pos_42-daily-20261103")));
        QVERIFY(other.exists()); // another account's copies are its own
        QVERIFY(m_backups->lastDaily().has_value());

        // Once a day: a second check the same day writes nothing.
        bool answered = false;
        // When no copy is due the callback is not called at all, so await cannot be used here: it
        // would wait its full 60 seconds and report "no answer".
        m_backups->backUpDailyIfDue(this, [&answered](const BackupOutcome&) { answered = true; });
        QVERIFY(!m_backups->busy());
        QVERIFY(!answered);
        QCOMPARE(BackupService::dailyCopies(42), copies);

        // And the daily copy restores like any other.
        const BackupOutcome checked =
            await([&](BackupService::Done d) { m_backups->checkRestore(copies.first(), this, std::move(d)); });
        QVERIFY2(checked.error.isEmpty(), qPrintable(checked.error));
        // This copy was only checked, not restored, so the outcome is given back through discard
        // instead of restore.
        m_backups->discard(checked);
    }

    // The folder does not exist under m_usb, and the backup must answer with an error through the
    // callback as usual, not create the path or stay silent.
    void folderThatCannotBeWritten()
    {
        const BackupOutcome out = await([&](BackupService::Done d) {
            m_backups->backUpTo(m_usb.filePath(QStringLiteral("no/such/folder")), this, std::move(d));
        });
        QCOMPARE(out.error, QStringLiteral("Cannot write to that folder."));
    }
};

// Supplies main with an application object, which the event processing in await and in the copy
// test relies on.
QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
