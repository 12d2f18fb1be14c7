#pragma once

#include "sms_gateway.h"

#include <QUrl>

namespace tovik::service {

// An SMS provider over HTTP(S): POST of {"from", "to", "text", "reference"} as JSON with
// "Authorization: Bearer KEY". A 2xx answer that does not say "ok": false is accepted;
// anything else, or no answer within the deadline, is a refusal.
class HttpSmsGateway : public SmsGateway {
public:
    HttpSmsGateway(QUrl url, QString key, QString sender, int timeoutMs = 15000)
        : m_url(std::move(url)), m_key(std::move(key)), m_sender(std::move(sender)), m_timeoutMs(timeoutMs)
    {
    }
    Answer send(const SmsOut& message) override;

private:
    QUrl m_url;
    QString m_key;
    QString m_sender;
    int m_timeoutMs;
};

} // namespace tovik::service
