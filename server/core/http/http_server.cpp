#include "http_server.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

namespace tovik::service {

HttpServer::HttpServer(HttpHandler handler, qsizetype maxBodyBytes, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)), m_maxBody(maxBodyBytes), m_server(std::make_unique<QTcpServer>())
{
}

HttpServer::~HttpServer() = default;

QString HttpServer::useTls(const QString& certFile, const QString& keyFile)
{
    QFile certIn(certFile);
    QFile keyIn(keyFile);
    if (!certIn.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the certificate ") + certFile;
    if (!keyIn.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the key ") + keyFile;
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certIn.readAll(), QSsl::Pem);
    const QByteArray keyPem = keyIn.readAll();
    QSslKey key(keyPem, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
    if (chain.isEmpty() || key.isNull())
        return QStringLiteral("the certificate or key is not valid PEM");
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(chain);
    config.setPrivateKey(key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(config);
    m_server = std::move(server);
    return {};
}

QString HttpServer::listen(const QHostAddress& address, quint16 port)
{
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &HttpServer::_accept);
    if (!m_server->listen(address, port))
        return m_server->errorString();
    return {};
}

quint16 HttpServer::port() const { return m_server->serverPort(); }

void HttpServer::_accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection())
        new HttpConnection(socket, m_handler, m_maxBody, this);
}

} // namespace tovik::service
