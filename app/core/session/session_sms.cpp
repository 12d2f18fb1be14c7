#include "core/session/session.h"

namespace tovik {

void Session::sendSms(const QString& kind, const QString& phone, const QString& text, const QString& requestKey,
                      QObject* receiver, std::function<void(const ApiResult&, qint64)> done)
{
    QJsonObject body{{QStringLiteral("kind"), kind}, {QStringLiteral("phone"), phone}, {QStringLiteral("text"), text}};
    if (!requestKey.isEmpty())
        body.insert(QStringLiteral("request_key"), requestKey);
    const std::optional<QString> asked = token();
    // The composer asks again with the same key after no answer came: the service then answers
    // the first request's outcome instead of sending twice.
    m_api->request(QStringLiteral("POST"), QStringLiteral("sms/send"), ApiArgs{body, {}, requestKey}, receiver,
                   [this, asked, done = std::move(done)](const ApiResult& r) {
                       qint64 balance = smsBalance();
                       if (r.ok()) {
                           balance = static_cast<qint64>(r.data().value(QStringLiteral("balance")).toDouble());
                           // An answer for an account that signed out since stays out of the record.
                           if (token() == asked)
                               _setSmsBalance(balance);
                       }
                       done(r, balance);
                   });
}

void Session::_setSmsBalance(qint64 balance)
{
    QJsonObject record = accountRecord();
    record.insert(QStringLiteral("sms_balance"), balance);
    setAccountRecord(record);
    prefs().waitForSaved();
}

} // namespace tovik
