/*
 * Checks the two startup steps that carry data over from older locations: copying account
 * databases into the current folder, and taking over an older preferences file. Each test lays out
 * files under its own temporary support directory, runs one step, then compares file names and
 * exact contents. The database step leaves a .migrated marker in the target folder, and that
 * marker decides whether a later run copies at all. The preferences step looks at the new file,
 * the old file and the secret store before it replaces anything.
 */
#include "core/db/app_db.h"
#include "core/session/app_paths.h"
#include "core/session/secret_store.h"
#include "core/startup/startup_migration.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace tovik;

namespace {

// Creates missing parent folders and replaces existing content. A failing QVERIFY returns only
// from this helper, though it still marks the running test as failed.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// A missing file and an empty one both give an empty array, so tests that must tell them apart use
// QFile::exists.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The Hidden flag is needed to list .migrated where a leading dot hides a file. Sorting by name
// gives the comparisons a fixed order.
QStringList filesIn(const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

} // namespace

class TestStartupMigration : public QObject {
    Q_OBJECT

private slots:
    // Of the entries in the old folder only pos_1.db should arrive. The second database already
    // exists in the target and must keep its newer content, while journals and files with other
    // names stay behind.
    void copiesOnlyAccountFilesOnce()
    {
        test::TempSupportDir dir;
        const QString old = dir.file(QStringLiteral("old/databases"));
        writeFile(old + QStringLiteral("/pos_1.db"), "one");
        writeFile(old + QStringLiteral("/pos_2.db"), "two-old");
        writeFile(old + QStringLiteral("/pos_1.db-wal"), "journal");
        writeFile(old + QStringLiteral("/pos_1.db-journal"), "journal");
        writeFile(old + QStringLiteral("/other.db"), "other");
        writeFile(old + QStringLiteral("/pos_notes.txt"), "text");
        // Writing the inner file makes pos_dir.db a folder, one whose name has the shape of a
        // database file.
        writeFile(old + QStringLiteral("/pos_dir.db/inner"), "inside a folder");
        writeFile(AppPaths::databasesDir() + QStringLiteral("/pos_2.db"), "two-new");

        // The same folder reached twice (working directory and program folder) counts once.
        _useFixedDatabaseFolder({old, old + QStringLiteral("/../databases")});

        const QString target = AppPaths::databasesDir();
        QCOMPARE(AppDb::databaseFolder(), target);
        QCOMPARE(filesIn(target),
                 (QStringList{QStringLiteral(".migrated"), QStringLiteral("pos_1.db"), QStringLiteral("pos_2.db")}));
        QCOMPARE(readFile(target + QStringLiteral("/pos_1.db")), QByteArray("one"));
        QCOMPARE(readFile(target + QStringLiteral("/pos_2.db")), QByteArray("two-new"));
        QCOMPARE(readFile(target + QStringLiteral("/.migrated")), QByteArray("1"));
    }

    void markerSkipsTheCopy()
    {
        test::TempSupportDir dir;
        const QString old = dir.file(QStringLiteral("old/databases"));
        writeFile(old + QStringLiteral("/pos_7.db"), "seven");
        // The marker has to be in place before the call, since it is what makes the step skip
        // pos_7.db.
        writeFile(AppPaths::databasesDir() + QStringLiteral("/.migrated"), "1");
        _useFixedDatabaseFolder({old});
        QVERIFY(!QFile::exists(AppPaths::databasesDir() + QStringLiteral("/pos_7.db")));
    }

    void markerIsWrittenWithNothingToCopy()
    {
        test::TempSupportDir dir;
        // With the target folder removed, the step has to create it again before it can write the
        // marker.
        QDir(AppPaths::databasesDir()).removeRecursively();
        _useFixedDatabaseFolder({dir.file(QStringLiteral("missing-a")), dir.file(QStringLiteral("missing-b"))});
        QCOMPARE(readFile(AppPaths::databasesDir() + QStringLiteral("/.migrated")), QByteArray("1"));
    }

    void followsLinkedFiles()
    {
        test::TempSupportDir dir;
        const QString old = dir.file(QStringLiteral("old/databases"));
        writeFile(dir.file(QStringLiteral("elsewhere/real.db")), "linked");
        // QFile::link does not create parent folders, so the old folder must exist first.
        QDir().mkpath(old);
        QVERIFY(QFile::link(dir.file(QStringLiteral("elsewhere/real.db")), old + QStringLiteral("/pos_4.db")));
        _useFixedDatabaseFolder({old});
        // The target must hold the content of the file the link points to.
        QCOMPARE(readFile(AppPaths::databasesDir() + QStringLiteral("/pos_4.db")), QByteArray("linked"));
    }

    // The old file is taken over only if it holds a sign-in and the new side has none, neither a
    // token in the new file nor one in the secret store. Each of the last three rows breaks one of
    // these conditions.
    void olderPreferences_data()
    {
        QTest::addColumn<QByteArray>("newFile"); // empty: no new file
        QTest::addColumn<bool>("tokenInCredentialStore");
        QTest::addColumn<QByteArray>("oldFile");
        QTest::addColumn<bool>("copied");

        const QByteArray oldWithToken = "{\"tovik.token\":\"old\",\"tovik.user\":\"{\\\"id\\\":1}\"}";
        const QByteArray oldWithout = "{\"tovik.lang\":\"ur\"}";
        QTest::newRow("no new file, old signed in") << QByteArray() << false << oldWithToken << true;
        QTest::newRow("new without sign-in, old signed in")
            << QByteArray("{\"tovik.lang\":\"en\"}") << false << oldWithToken << true;
        QTest::newRow("new file holds a token")
            << QByteArray("{\"tovik.token\":\"new\"}") << false << oldWithToken << false;
        QTest::newRow("new sign-in in the credential store")
            << QByteArray("{\"tovik.lang\":\"en\"}") << true << oldWithToken << false;
        QTest::newRow("old without sign-in") << QByteArray() << false << oldWithout << false;
    }

    void olderPreferences()
    {
        QFETCH(QByteArray, newFile);
        QFETCH(bool, tokenInCredentialStore);
        QFETCH(QByteArray, oldFile);
        QFETCH(bool, copied);
        test::TempSupportDir dir;
        if (!newFile.isEmpty())
            writeFile(AppPaths::prefsFile(), newFile);
        writeFile(AppPaths::oldPrefsFile(), oldFile);
        QVERIFY(AppPaths::oldPrefsFile().contains(QLatin1String("/kelvora/")));
        // The store starts empty, and a row may add a token to it. This must happen before the
        // migration, which consults the store to decide.
        MemorySecretStore secrets;
        if (tokenInCredentialStore)
            secrets.write(QStringLiteral("token"), QStringLiteral("new"));

        _migrateOldPrefs(secrets);

        // A copy replaces the new file whole: the bytes must equal the old file, so in the second
        // row the new language setting is not merged in. Without a copy, an existing new file
        // stays untouched and a missing one is not created.
        if (copied)
            QCOMPARE(readFile(AppPaths::prefsFile()), oldFile);
        else if (newFile.isEmpty())
            QVERIFY(!QFile::exists(AppPaths::prefsFile()));
        else
            QCOMPARE(readFile(AppPaths::prefsFile()), newFile);
        QCOMPARE(readFile(AppPaths::oldPrefsFile()), oldFile); // the old file is only read
    }

    void noOlderPreferencesFile()
    {
        test::TempSupportDir dir;
        MemorySecretStore secrets;
        _migrateOldPrefs(secrets);
        // With no old file there is nothing to take over, and no empty preferences file may appear
        // either.
        QVERIFY(!QFile::exists(AppPaths::prefsFile()));
    }
};

QTEST_GUILESS_MAIN(TestStartupMigration)
#include "tst_startup_migration.moc"
