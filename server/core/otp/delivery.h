#pragma once

#include <QString>

namespace tovik::service {

struct OutgoingMessage {
    QString channel; // "sms" or "email"
    QString to;
    QString text;
    QString code; // the one-time code it carries, if any
};

// Where SMS and e-mail go. A real SMS provider or SMTP sits behind this interface.
class Delivery {
public:
    virtual ~Delivery() = default;
    // False when the message could not be handed on.
    virtual bool send(const OutgoingMessage& message) = 0;
};

} // namespace tovik::service
