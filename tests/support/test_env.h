#pragma once

#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace tovik {
class Session;
class SecretStore;
} // namespace tovik

namespace tovik::test {

// A fresh application-support folder for one test: the store's folder and the
// preferences live inside it, and it is removed afterwards.
class TempSupportDir {
public:
    TempSupportDir();
    ~TempSupportDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString& relative) const;

private:
    QTemporaryDir m_dir;
};

// Writes a preferences file as the store keeps it (keys with their prefix).
void writePrefsFile(const QString& path, const QJsonObject& values);
QJsonObject readPrefsFile(const QString& path);

// A session over the current support folder with an in-memory credential store.
std::unique_ptr<Session> loadedSession(std::unique_ptr<SecretStore> secrets = nullptr);

QJsonObject sampleUser(qint64 id = 42);

// A session restored from disk as signed in: the user record (plus `extraPrefs`) in the
// preferences file and `token` in the credential store.
std::unique_ptr<Session> signedInSession(const QJsonObject& user = sampleUser(), QJsonObject extraPrefs = {},
                                         const QString& token = QStringLiteral("tok"));

} // namespace tovik::test
