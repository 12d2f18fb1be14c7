#pragma once

#include <QString>

namespace tovik::service {

struct SmsOut {
    QString to; // digits with the country code, "923001234567"
    QString text;
    QString reference; // unique per message, for the provider's own de-duplication
};

// Where a paid SMS goes: the outbox file of a local service or a provider over HTTP.
class SmsGateway {
public:
    struct Answer {
        bool accepted = false;
        QString detail; // the provider's reason when it refused; for the operator only
    };
    virtual ~SmsGateway() = default;
    virtual Answer send(const SmsOut& message) = 0;
};

} // namespace tovik::service
