#pragma once

#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace tovik {

// Where the sign-in token lives: the operating system's credential store when there is
// one, so the secret never stands in the clear in the preferences file.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual std::optional<QString> read(const QString& key) = 0;
    virtual bool write(const QString& key, const QString& value) = 0;
    virtual bool remove(const QString& key) = 0;
    virtual QString kind() const = 0;

    // The credential store of the system, or, where none answers, an owner-only file in
    // `fallbackDir`.
    static std::unique_ptr<SecretStore> createDefault(const QString& fallbackDir);
};

// For tests and as the last resort: held in memory only.
class MemorySecretStore : public SecretStore {
public:
    std::optional<QString> read(const QString& key) override;
    bool write(const QString& key, const QString& value) override;
    bool remove(const QString& key) override;
    QString kind() const override { return QStringLiteral("memory"); }

private:
    QMap<QString, QString> m_values;
};

// A JSON file readable by the owner alone, for machines without a credential store.
class FileSecretStore : public SecretStore {
public:
    explicit FileSecretStore(QString path);
    std::optional<QString> read(const QString& key) override;
    bool write(const QString& key, const QString& value) override;
    bool remove(const QString& key) override;
    QString kind() const override { return QStringLiteral("file"); }
    QString path() const { return m_path; }

private:
    bool save(const QMap<QString, QString>& values);
    QMap<QString, QString> load() const;
    QString m_path;
};

} // namespace tovik
