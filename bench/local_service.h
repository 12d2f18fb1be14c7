#pragma once
// What the benchmarks that sync share: a local account service on a fresh database, JSON posts
// to it, and a shop's copy as a signed-in till's store.
#include "core/db/app_db.h"
#include "core/session/app_paths.h"
#include "core/session/pref_store.h"
#include "core/session/secret_store.h"
#include "core/session/session.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace tovik::bench {

inline QJsonObject post(QNetworkAccessManager& net, const QString& url, const QJsonObject& body)
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = net.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject out = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return out;
}

// The account service built beside the benchmark, on SQLite in `dir`, on a free local port.
class LocalService {
public:
    explicit LocalService(const QTemporaryDir& dir)
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../server/tovik-account-service"),
                        {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--db"),
                         QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("service.db")),
                         QStringLiteral("--otp"), QString()});
        m_started = m_process.waitForStarted() && m_process.waitForReadyRead(10000);
        if (!m_started)
            std::fprintf(stderr, "the account service did not start\n");
        m_base = QStringLiteral("http://127.0.0.1:%1/api").arg(port);
    }
    ~LocalService()
    {
        m_process.terminate();
        m_process.waitForFinished();
    }
    bool started() const { return m_started; }
    QString base() const { return m_base; }
    // A new shop's owner on device `deviceUid`: the answer holds "token" and "user".
    QJsonObject registerShop(const QString& deviceUid)
    {
        return post(m_net, m_base + QStringLiteral("/auth/register"),
                    {{QStringLiteral("phone"), QStringLiteral("03001234567")},
                     {QStringLiteral("password"), QStringLiteral("bench-pass")},
                     {QStringLiteral("name"), QStringLiteral("Bench")},
                     {QStringLiteral("shop_name"), QStringLiteral("Bench Mart")},
                     {QStringLiteral("device_uid"), deviceUid}});
    }

    // The shop registered as `registerShop` does once the service has started; none (and why on
    // stderr) when either failed.
    QJsonObject startedShop(const QString& deviceUid)
    {
        const QJsonObject reg = m_started ? registerShop(deviceUid) : QJsonObject();
        if (!reg.value(QStringLiteral("token")).toString().isEmpty())
            return reg;
        std::fprintf(stderr, "could not register: %s\n", QJsonDocument(reg).toJson().constData());
        return {};
    }

    // The same shop signed in on another device.
    QJsonObject signIn(const QString& deviceUid, const QString& deviceName)
    {
        return post(m_net, m_base + QStringLiteral("/auth/login"),
                    {{QStringLiteral("phone"), QStringLiteral("03001234567")},
                     {QStringLiteral("password"), QStringLiteral("bench-pass")},
                     {QStringLiteral("device_uid"), deviceUid},
                     {QStringLiteral("device_name"), deviceName}});
    }

private:
    QProcess m_process;
    QNetworkAccessManager m_net;
    QString m_base;
    bool m_started = false;
};

// The user that `signIn` (a register or login answer) names, in the preferences of the support
// folder the process points at.
inline void writeSignedInUser(const QJsonObject& signIn)
{
    QJsonObject prefs;
    prefs.insert(PrefStore::storedKey(QStringLiteral("user")),
                 QString::fromUtf8(
                     QJsonDocument(signIn.value(QStringLiteral("user")).toObject()).toJson(QJsonDocument::Compact)));
    QFile f(AppPaths::prefsFile());
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(QJsonDocument(prefs).toJson());
}

// Points the process at a till's support folder under `dir` holding a copy of `shopFile` as the
// store of the account that `signIn` names, with its user in the preferences; answers the
// copy's path. The session made next is signed in with `signedInSession`.
inline QString installShop(const QTemporaryDir& dir, const QString& shopFile, const QJsonObject& signIn)
{
    AppPaths::setSupportDirForTesting(dir.filePath(QStringLiteral("support")));
    QDir().mkpath(AppPaths::databasesDir());
    AppDb::setDatabaseFolder(AppPaths::databasesDir());
    const QString copy =
        QDir(AppPaths::databasesDir())
            .filePath(AppDb::fileNameFor(
                signIn.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toInteger()));
    QFile::copy(shopFile, copy);
    writeSignedInUser(signIn);
    return copy;
}

inline std::unique_ptr<Session> signedInSession(const QJsonObject& signIn, const QString& base)
{
    auto secrets = std::make_unique<MemorySecretStore>();
    secrets->write(QStringLiteral("token"), signIn.value(QStringLiteral("token")).toString());
    auto session = std::make_unique<Session>(std::move(secrets));
    session->load();
    session->setBaseUrl(base);
    return session;
}

} // namespace tovik::bench
