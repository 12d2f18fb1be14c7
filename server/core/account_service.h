#pragma once

#include "http/http_server.h"
#include "service_config.h"

#include <QObject>

#include <memory>

namespace tovik::service {

// The whole service: the HTTP listener and, on each of its threads, the database, stores,
// codes and controllers.
class AccountService : public QObject {
    Q_OBJECT
public:
    explicit AccountService(ServiceConfig config, QObject* parent = nullptr);
    ~AccountService() override;

    // Opens the database and starts listening; empty text on success, else the reason.
    QString start();
    quint16 port() const;

private:
    struct Parts;
    Parts& threadParts();
    static void raiseOpenFileLimit(unsigned connections);

    ServiceConfig m_config;
    std::unique_ptr<HttpServer> m_server;
};

} // namespace tovik::service
