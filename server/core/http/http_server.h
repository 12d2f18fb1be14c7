#pragma once

#include "http_connection.h"

#include <QHostAddress>
#include <QObject>

#include <memory>

class QTcpServer;

namespace tovik::service {

// Listens on one address, over TLS when a certificate and key are given.
class HttpServer : public QObject {
    Q_OBJECT
public:
    HttpServer(HttpHandler handler, qsizetype maxBodyBytes, QObject* parent = nullptr);
    ~HttpServer() override;

    // Empty text on success, else why it failed.
    QString useTls(const QString& certFile, const QString& keyFile);
    QString listen(const QHostAddress& address, quint16 port);
    quint16 port() const;

private:
    void _accept();

    HttpHandler m_handler;
    qsizetype m_maxBody;
    std::unique_ptr<QTcpServer> m_server;
};

} // namespace tovik::service
