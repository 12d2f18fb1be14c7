/*
 * Answers preferences from a JSON object in memory and writes the whole object to disk in the
 * background. A setter changes the map on the calling thread, then leaves a serialized snapshot
 * for a single writer thread. The two threads share only the snapshot, its flag and the last
 * result, all under the mutex; the map itself has no lock and belongs to the caller's side.
 */
#include "core/session/pref_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace tovik {

QString PrefStore::storedKey(const QString& key) { return QString::fromLatin1(kKeyPrefix) + key; }

PrefStore::PrefStore(QString path) : m_path(std::move(path))
{
    // One thread keeps saves in order; with two, an older snapshot could be committed last.
    m_writer.setMaxThreadCount(1);
    QFile f(m_path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = f.readAll();
    f.close();
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        // Never overwrite what we cannot read: keep it for the shop (or support) to look at.
        m_setAside = m_path + QStringLiteral(".damaged-")
                     + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QFile::rename(m_path, m_setAside);
        return;
    }
    const QJsonObject all = doc.object();
    const QString prefix = QString::fromLatin1(kKeyPrefix);
    // Members without the prefix are not loaded, and a save writes only what is in memory.
    for (auto it = all.begin(); it != all.end(); ++it)
        if (it.key().startsWith(prefix))
            m_data.insert(it.key().mid(prefix.size()), it.value());
}

// The mutex and the snapshot are declared after the pool and so destroyed before it; a save still
// running then would use dead members.
PrefStore::~PrefStore() { m_writer.waitForDone(); }

bool PrefStore::contains(const QString& key) const { return m_data.contains(key); }

std::optional<QString> PrefStore::getString(const QString& key) const
{
    const QJsonValue v = m_data.value(key);
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble());
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return std::nullopt;
}

std::optional<bool> PrefStore::getBool(const QString& key) const
{
    const QJsonValue v = m_data.value(key);
    if (v.isBool())
        return v.toBool();
    return std::nullopt;
}

std::optional<qint64> PrefStore::getInt(const QString& key) const
{
    const QJsonValue v = m_data.value(key);
    // Numbers lose their fraction (2.9 gives 2), while text has to be a whole number: " 42 " gives
    // 42, "2.9" gives none.
    if (v.isDouble())
        return static_cast<qint64>(v.toDouble());
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

std::optional<double> PrefStore::getDouble(const QString& key) const
{
    const QJsonValue v = m_data.value(key);
    if (v.isDouble())
        return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok)
            return d;
    }
    return std::nullopt;
}

QVariant PrefStore::value(const QString& key) const { return m_data.value(key).toVariant(); }

void PrefStore::setString(const QString& key, const QString& value) { put(key, value); }
void PrefStore::setBool(const QString& key, bool value) { put(key, value); }
// The cast to double keeps whole numbers exact up to 2^53.
void PrefStore::setInt(const QString& key, qint64 value) { put(key, static_cast<double>(value)); }
void PrefStore::setDouble(const QString& key, double value) { put(key, value); }

void PrefStore::remove(const QString& key)
{
    if (!m_data.contains(key))
        return;
    m_data.remove(key);
    scheduleSave();
}

void PrefStore::put(const QString& key, const QJsonValue& value)
{
    // Writing an equal value again costs no save.
    if (m_data.value(key) == value && m_data.contains(key))
        return;
    m_data.insert(key, value);
    scheduleSave();
}

void PrefStore::scheduleSave()
{
    QJsonObject out;
    for (auto it = m_data.begin(); it != m_data.end(); ++it)
        out.insert(storedKey(it.key()), it.value());
    const QByteArray bytes = QJsonDocument(out).toJson(QJsonDocument::Indented);
    // Three writes made while a save is still queued end in one save, holding the third snapshot.
    QMutexLocker lock(&m_mutex);
    m_pending = bytes;
    if (m_scheduled)
        return; // the queued save will take the newest snapshot
    m_scheduled = true;
    m_writer.start([this] { saveLatest(); });
}

void PrefStore::saveLatest()
{
    QByteArray bytes;
    {
        QMutexLocker lock(&m_mutex);
        bytes = m_pending;
        // Cleared together with taking the snapshot and before the disk work, so a write arriving
        // during that work queues another save. The lock ends here too, so setters do not wait for
        // the disk.
        m_scheduled = false;
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile f(m_path);
    // A short write skips the commit, which leaves the previous file in place.
    bool ok = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    ok = ok && f.commit();
    if (!ok)
        f.cancelWriting();
    QMutexLocker lock(&m_mutex);
    m_lastSaveOk = ok;
}

bool PrefStore::waitForSaved()
{
    // Waits without holding the mutex, because the save needs it to finish. With no write so far
    // the result is true.
    m_writer.waitForDone();
    QMutexLocker lock(&m_mutex);
    return m_lastSaveOk;
}

QString PrefStore::keepCopyAside(const QString& reason)
{
    // Lets queued saves land first, so the copy includes them. QFile::copy does not overwrite: a
    // second copy for the same reason within one second returns an empty path.
    m_writer.waitForDone();
    const QString aside = m_path + QLatin1Char('.') + reason + QLatin1Char('-')
                          + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (QFile::exists(m_path) && QFile::copy(m_path, aside))
        return aside;
    return {};
}

} // namespace tovik
