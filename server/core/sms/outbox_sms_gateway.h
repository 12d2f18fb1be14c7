#pragma once

#include "otp/delivery.h"
#include "sms_gateway.h"

namespace tovik::service {

// The default for a local service: each message becomes a line of the outbox file.
class OutboxSmsGateway : public SmsGateway {
public:
    explicit OutboxSmsGateway(Delivery& outbox) : m_outbox(outbox) {}
    Answer send(const SmsOut& message) override
    {
        const bool ok = m_outbox.send({QStringLiteral("sms"), message.to, message.text, {}});
        return {ok, ok ? QString() : QStringLiteral("the outbox file could not be written")};
    }

private:
    Delivery& m_outbox;
};

} // namespace tovik::service
