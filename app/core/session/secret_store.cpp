/*
 * Keeps secrets by key in memory, in an owner-only JSON file or in the system's credential store.
 * createDefault picks the store: it probes the credential store when the build includes one, and
 * pairs it with the file if it answers, else uses the file alone. The file store holds no cache,
 * so each operation reads the file again and a change rewrites it whole. Keychain jobs are
 * asynchronous and are run to their end in a local event loop.
 */
#include "core/session/secret_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSaveFile>

#if defined(TOVIK_HAVE_KEYCHAIN)
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>
#endif

namespace tovik {

std::optional<QString> MemorySecretStore::read(const QString& key)
{
    // Tells a missing key (none) from a key stored with an empty text.
    if (!m_values.contains(key))
        return std::nullopt;
    return m_values.value(key);
}

bool MemorySecretStore::write(const QString& key, const QString& value)
{
    m_values.insert(key, value);
    return true;
}

bool MemorySecretStore::remove(const QString& key)
{
    m_values.remove(key);
    return true;
}

FileSecretStore::FileSecretStore(QString path) : m_path(std::move(path)) {}

QMap<QString, QString> FileSecretStore::load() const
{
    QMap<QString, QString> values;
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return values;
    // A missing file, or text that is not a JSON object, gives an empty map; a member that is not
    // a string becomes an empty text.
    const QJsonObject obj = QJsonDocument::fromJson(f.readAll()).object();
    for (auto it = obj.begin(); it != obj.end(); ++it)
        values.insert(it.key(), it.value().toString());
    return values;
}

bool FileSecretStore::save(const QMap<QString, QString>& values)
{
    QJsonObject obj;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        obj.insert(it.key(), it.value());
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Narrowed before the content is written, so the temporary file does not hold secrets under
    // wider permissions. They are set again on the final path after the commit, and a failure
    // there makes the save fail.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(QJsonDocument(obj).toJson(QJsonDocument::Compact));
    if (!f.commit())
        return false;
    return QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

std::optional<QString> FileSecretStore::read(const QString& key)
{
    const auto values = load();
    if (!values.contains(key))
        return std::nullopt;
    return values.value(key);
}

bool FileSecretStore::write(const QString& key, const QString& value)
{
    auto values = load();
    values.insert(key, value);
    return save(values);
}

bool FileSecretStore::remove(const QString& key)
{
    auto values = load();
    // An absent key already counts as removed, so the file is not rewritten.
    if (!values.contains(key))
        return true;
    values.remove(key);
    return save(values);
}

#if defined(TOVIK_HAVE_KEYCHAIN)
namespace {

constexpr auto kService = "Tovik POS";

// Runs one keychain job to its end. Only used for the few sign-in writes and the read at
// start-up; a credential store that does not answer within a few seconds counts as absent.
template <typename Job> bool runJob(Job& job)
{
    // Blocks the caller but keeps handling this thread's events, so other slots may run before it
    // returns. The result says only that the job ended; callers still have to check its error.
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(8000, &loop, &QEventLoop::quit);
    job.start();
    // A job may finish inside start(). The quit would then come before exec() and be lost, and the
    // loop would sit until the timer, so it is entered only if still needed.
    if (!finished)
        loop.exec();
    return finished;
}

class KeychainSecretStore : public SecretStore {
public:
    std::optional<QString> read(const QString& key) override
    {
        QKeychain::ReadPasswordJob job(QString::fromLatin1(kService));
        // The job lives on the stack; auto-deletion would make the library delete it as a heap
        // object.
        job.setAutoDelete(false);
        job.setKey(key);
        if (!runJob(job) || job.error() != QKeychain::NoError)
            return std::nullopt;
        return job.textData();
    }
    bool write(const QString& key, const QString& value) override
    {
        QKeychain::WritePasswordJob job(QString::fromLatin1(kService));
        job.setAutoDelete(false);
        job.setKey(key);
        job.setTextData(value);
        return runJob(job) && job.error() == QKeychain::NoError;
    }
    bool remove(const QString& key) override
    {
        QKeychain::DeletePasswordJob job(QString::fromLatin1(kService));
        job.setAutoDelete(false);
        job.setKey(key);
        // A missing entry counts as success, since the aim is that the key is gone.
        return runJob(job) && (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound);
    }
    QString kind() const override { return QStringLiteral("keychain"); }

    // Whether a credential store answers at all on this machine.
    bool usable()
    {
        QKeychain::ReadPasswordJob job(QString::fromLatin1(kService));
        job.setAutoDelete(false);
        job.setKey(QStringLiteral("probe"));
        if (!runJob(job))
            return false;
        // The probe key need not exist: "not found" is also an answer, and shows that the store
        // responds.
        return job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
    }
};

// The credential store first; when it refuses a write (locked, gone), the owner-only file
// keeps the secret, so a sign-in is never lost between starts.
class KeychainWithFallback : public SecretStore {
public:
    KeychainWithFallback(std::unique_ptr<KeychainSecretStore> keychain, std::unique_ptr<FileSecretStore> file)
        : m_keychain(std::move(keychain)), m_file(std::move(file))
    {
    }
    std::optional<QString> read(const QString& key) override
    {
        if (auto v = m_keychain->read(key))
            return v;
        // Reached when the keychain has no entry, gives an error or times out; the secret may have
        // been written to the file.
        return m_file->read(key);
    }
    bool write(const QString& key, const QString& value) override
    {
        if (m_keychain->write(key, value)) {
            // Drops the older file copy, which a later fallback read could otherwise return in
            // place of this value.
            m_file->remove(key);
            return true;
        }
        return m_file->write(key, value);
    }
    bool remove(const QString& key) override
    {
        // Both removals run before the results are joined; a direct && would skip the file
        // whenever the keychain failed.
        const bool a = m_keychain->remove(key);
        const bool b = m_file->remove(key);
        return a && b;
    }
    QString kind() const override { return QStringLiteral("keychain"); }

private:
    std::unique_ptr<KeychainSecretStore> m_keychain;
    std::unique_ptr<FileSecretStore> m_file;
};

} // namespace
#endif

std::unique_ptr<SecretStore> SecretStore::createDefault(const QString& fallbackDir)
{
#if defined(TOVIK_HAVE_KEYCHAIN)
    auto file = std::make_unique<FileSecretStore>(QDir(fallbackDir).filePath(QStringLiteral("credentials.json")));
    auto keychain = std::make_unique<KeychainSecretStore>();
    if (keychain->usable()) {
        // A token saved while no credential store answered moves into it now.
        if (const auto token = file->read(QStringLiteral("token"))) {
            // The file copy goes only after the keychain has accepted the token. If the write
            // fails, the token stays in the file, where the fallback read can still find it.
            if (keychain->write(QStringLiteral("token"), *token))
                file->remove(QStringLiteral("token"));
        }
        return std::make_unique<KeychainWithFallback>(std::move(keychain), std::move(file));
    }
    return file;
#else
    return std::make_unique<FileSecretStore>(QDir(fallbackDir).filePath(QStringLiteral("credentials.json")));
#endif
}

} // namespace tovik
