/*
 * Posts one message to the provider as JSON and turns the reply into an accepted or refused
 * answer, without retrying.
 */
#include "http_sms_gateway.h"

#include "http/blocking_post.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tovik::service {

SmsGateway::Answer HttpSmsGateway::send(const SmsOut& message)
{
    // SmsOut holds bare digits, so "923001234567" goes out as "+923001234567".
    const QJsonObject body{{QStringLiteral("from"), m_sender},
                           {QStringLiteral("to"), QString(QLatin1Char('+') + message.to)},
                           {QStringLiteral("text"), message.text},
                           {QStringLiteral("reference"), message.reference}};
    const PostResult r = blockingPost(m_url, QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json",
                                      {{"Authorization", "Bearer " + m_key.toUtf8()}}, m_timeoutMs);
    if (!r.error.isEmpty())
        return {false, r.error};
    const QJsonDocument doc = QJsonDocument::fromJson(r.body);
    // A body that is not JSON, or has no "ok", does not equal false here, so the status alone then
    // decides.
    const bool refusedInBody = doc.isObject() && doc.object().value(QStringLiteral("ok")) == QJsonValue(false);
    if (r.status < 200 || r.status >= 300 || refusedInBody)
        return {false, QStringLiteral("status %1: %2").arg(r.status).arg(QString::fromUtf8(r.body.left(200)))};
    return {true, {}};
}

} // namespace tovik::service
