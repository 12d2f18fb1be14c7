/*
 * Prepares the state on disk that a session loads, and builds sessions over it. The support and
 * database folders are global settings that a TempSupportDir points into its own temporary folder,
 * so one should exist before a session is made here and outlive it. Preferences are written under
 * their stored keys and read back without the prefix.
 */
#include "support/test_env.h"

#include "core/db/app_db.h"
#include "core/session/app_paths.h"
#include "core/session/pref_store.h"
#include "core/session/secret_store.h"
#include "core/session/session.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QtTest>

namespace tovik::test {

TempSupportDir::TempSupportDir()
{
    // On failure the macro marks the test as failed and leaves the constructor, so the folders are
    // not redirected.
    QVERIFY2(m_dir.isValid(), "temporary folder");
    AppPaths::setSupportDirForTesting(m_dir.path() + QStringLiteral("/support"));
    QDir().mkpath(AppPaths::databasesDir());
    AppDb::setDatabaseFolder(AppPaths::databasesDir());
}

TempSupportDir::~TempSupportDir()
{
    // The redirection ends before the temporary folder is removed, as members are destroyed after
    // this body.
    AppPaths::setSupportDirForTesting({});
    AppDb::setDatabaseFolder({});
}

QString TempSupportDir::file(const QString& relative) const { return QDir(m_dir.path()).filePath(relative); }

void writePrefsFile(const QString& path, const QJsonObject& values)
{
    QJsonObject out;
    for (auto it = values.begin(); it != values.end(); ++it)
        out.insert(PrefStore::storedKey(it.key()), it.value());
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(out).toJson());
}

QJsonObject readPrefsFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as one without values.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject all = QJsonDocument::fromJson(f.readAll()).object();
    QJsonObject out;
    const QString prefix = QString::fromLatin1(PrefStore::kKeyPrefix);
    // The prefix is cut off by length, so the keys in the file are expected to start with it.
    for (auto it = all.begin(); it != all.end(); ++it)
        out.insert(it.key().mid(prefix.size()), it.value());
    return out;
}

std::unique_ptr<Session> loadedSession(std::unique_ptr<SecretStore> secrets)
{
    if (!secrets)
        secrets = std::make_unique<MemorySecretStore>();
    auto s = std::make_unique<Session>(std::move(secrets));
    s->load();
    return s;
}

std::unique_ptr<Session> signedInSession(const QJsonObject& user, QJsonObject extraPrefs, const QString& token)
{
    // The user record is stored as JSON text inside a string, not as a nested object, and replaces
    // a "user" given in extraPrefs. File and token must both be in place before the session loads.
    extraPrefs.insert(QStringLiteral("user"), QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact)));
    writePrefsFile(AppPaths::prefsFile(), extraPrefs);
    auto secrets = std::make_unique<MemorySecretStore>();
    secrets->write(QStringLiteral("token"), token);
    return loadedSession(std::move(secrets));
}

QJsonObject sampleUser(qint64 id)
{
    return QJsonObject{{QStringLiteral("id"), static_cast<double>(id)},
                       {QStringLiteral("name"), QStringLiteral("Asad")},
                       {QStringLiteral("shop_name"), QStringLiteral("Asad General Store")},
                       {QStringLiteral("phone"), QStringLiteral("03001234567")}};
}

} // namespace tovik::test
