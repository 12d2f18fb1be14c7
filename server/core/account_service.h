#pragma once

#include "service_config.h"

#include <QObject>

#include <memory>

namespace tovik::service {

// The whole service: database, stores, codes, controllers and the HTTP listener.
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
    ServiceConfig m_config;
    std::unique_ptr<Parts> m_parts;
};

} // namespace tovik::service
