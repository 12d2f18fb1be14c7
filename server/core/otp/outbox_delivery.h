#pragma once

#include "delivery.h"

namespace tovik::service {

// The built-in delivery for a local service: appends each message as one JSON line to the
// outbox file (when given) and prints one-time codes on standard output, so whoever runs the
// service can pass them on.
class OutboxDelivery : public Delivery {
public:
    explicit OutboxDelivery(QString path) : m_path(std::move(path)) {}
    bool send(const OutgoingMessage& message) override;

private:
    QString m_path;
};

} // namespace tovik::service
