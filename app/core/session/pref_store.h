#pragma once

#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QVariant>

#include <optional>

namespace tovik {

// The installation's preferences: one JSON file, answered from memory. Every write is
// visible at once and saved in the background by an atomic replace, so a crash leaves
// either the old or the new file, never half of one.
class PrefStore {
public:
    static constexpr const char* kFileName = "preferences.json";
    static constexpr const char* kKeyPrefix = "tovik.";

    // Opens the store at `path`. A file that is not a JSON object is renamed aside
    // (`setAsidePath` tells where) and the store starts empty.
    explicit PrefStore(QString path);
    ~PrefStore();

    QString path() const { return m_path; }
    QString setAsidePath() const { return m_setAside; }

    bool contains(const QString& key) const;
    std::optional<QString> getString(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    QVariant value(const QString& key) const;

    void setString(const QString& key, const QString& value);
    void setBool(const QString& key, bool value);
    void setInt(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void remove(const QString& key);

    // Copies the file as it is now on disk next to it, for a damaged sign-in record.
    QString keepCopyAside(const QString& reason);

    // Blocks until every write so far is on disk; false when the last save failed.
    bool waitForSaved();

    // The on-disk name of a key, as it stands in the file's text.
    static QString storedKey(const QString& key);

private:
    void put(const QString& key, const QJsonValue& value);
    void scheduleSave();
    void saveLatest();

    QString m_path;
    QString m_setAside;
    QJsonObject m_data;

    QThreadPool m_writer;
    QMutex m_mutex;
    QByteArray m_pending;
    bool m_scheduled = false;
    bool m_lastSaveOk = true;
};

} // namespace tovik
