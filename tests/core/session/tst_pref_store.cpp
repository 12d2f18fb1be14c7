/*
 * Checks the preference store and the file-backed secret store, with a new temporary folder for
 * each test. Preferences are written through one PrefStore, flushed with waitForSaved and read
 * back through a second one on the same path, so the later checks rest on what reached the disk.
 * Another test writes the file by hand to pin how keys are prefixed. The secret store is taken
 * through write, read and remove on one object, with a look at the file's permissions in between.
 */
#include "core/session/pref_store.h"
#include "core/session/secret_store.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace tovik;

class TestPrefStore : public QObject {
    Q_OBJECT

private slots:
    void writesAreSeenAtOnceAndReachTheDisk()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("nested/preferences.json"));
        {
            PrefStore store(path);
            // A value must be readable straight after setInt, with no wait for the disk. The loop
            // ends at 499, which the second store must find.
            for (int i = 0; i < 500; ++i) {
                store.setInt(QStringLiteral("counter"), i);
                QCOMPARE(store.getInt(QStringLiteral("counter")), std::optional<qint64>(i));
            }
            store.setString(QStringLiteral("name"), QStringLiteral("دکان"));
            store.setBool(QStringLiteral("flag"), true);
            store.setDouble(QStringLiteral("w"), 38.5);
            // This key was never set, so removing an absent key must not spoil the save.
            store.remove(QStringLiteral("gone"));
            QVERIFY(store.waitForSaved());
        }
        PrefStore reread(path);
        QCOMPARE(reread.getInt(QStringLiteral("counter")), std::optional<qint64>(499));
        QCOMPARE(reread.getString(QStringLiteral("name")), std::optional<QString>(QStringLiteral("دکان")));
        QCOMPARE(reread.getBool(QStringLiteral("flag")), std::optional<bool>(true));
        QCOMPARE(reread.getDouble(QStringLiteral("w")), std::optional<double>(38.5));
        QVERIFY(!reread.contains(QStringLiteral("gone")));
        // Only the final file is left: the replace leaves no temporary file behind.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("nested"))).entryList(QDir::Files),
                 QStringList{QStringLiteral("preferences.json")});
    }

    void keysStandUnderTheirPrefix()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.json"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{\"tovik.lang\":\"ur\",\"other.lang\":\"en\",\"tovik.paper_mm\":58}");
        }
        PrefStore store(path);
        QCOMPARE(store.getString(QStringLiteral("lang")), std::optional<QString>(QStringLiteral("ur")));
        QCOMPARE(store.getInt(QStringLiteral("paper_mm")), std::optional<qint64>(58));
        // The store adds the prefix itself, so this asks for "tovik.other.lang"; the bare
        // "other.lang" in the file must not answer.
        QVERIFY(!store.contains(QStringLiteral("other.lang")));
        QCOMPARE(PrefStore::storedKey(QStringLiteral("token")), QStringLiteral("tovik.token"));
    }

    void fileSecretStoreIsOwnerOnly()
    {
        QTemporaryDir dir;
        FileSecretStore store(dir.filePath(QStringLiteral("credentials.json")));
        QVERIFY(!store.read(QStringLiteral("token")));
        QVERIFY(store.write(QStringLiteral("token"), QStringLiteral("abc")));
        QCOMPARE(store.read(QStringLiteral("token")), std::optional<QString>(QStringLiteral("abc")));
        const auto perms = QFile::permissions(store.path());
        QVERIFY(perms & QFileDevice::ReadOwner);
        // Either bit alone fails the check, so neither the group nor others may read the file.
        QVERIFY(!(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));
        QVERIFY(store.remove(QStringLiteral("token")));
        QVERIFY(!store.read(QStringLiteral("token")));
    }
};

QTEST_GUILESS_MAIN(TestPrefStore)
#include "tst_pref_store.moc"
