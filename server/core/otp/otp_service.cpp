/*
 * Starts, resends and checks one-time codes tied to a request id. start stores a challenge holding
 * a digest of the code, not the code itself, and sends the code out; resend puts a new digest on
 * the same row, and verify compares the digests and takes the row out on success. The caller keeps
 * only the request id between these calls, as the challenge's state lives in the store. Refusals
 * and failed sends leave as thrown ApiError values.
 */
#include "otp_service.h"

#include "api/api_error.h"
#include "security/secrets.h"
#include "store/account_store.h"

#include <QDateTime>
#include <QJsonDocument>

namespace tovik::service {

namespace {

// Shared by unknown, expired, wrong-purpose and wrong-account requests, so the caller cannot tell
// from the error which check failed.
ApiError expiredRequest()
{
    return {400, QStringLiteral("expired_request"), QStringLiteral("This request has expired. Please start again.")};
}

ApiError tooManyAttempts()
{
    return {429, QStringLiteral("too_many_attempts"), QStringLiteral("Too many wrong attempts. Request a new code.")};
}

} // namespace

QJsonObject OtpService::start(const Start& s)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_store.purgeExpired(now);
    // Reserved before anything is stored: a destination over its hourly limit throws here and
    // leaves no new challenge.
    _reserveSend(s.destination, now);
    const QString id = Secrets::newRequestId();
    const QString code = Secrets::newCode();
    QJsonObject payload = s.payload;
    // Written after the caller's payload is copied, so these two keys replace any of the same
    // name; resend reads "deliver" back to decide whether to send.
    payload.insert(QStringLiteral("deliver"), s.deliver);
    payload.insert(QStringLiteral("to"), s.destination);
    NewChallenge challenge;
    challenge.id = id;
    challenge.purpose = s.purpose;
    challenge.channel = s.channel;
    challenge.destination = s.destination;
    challenge.accountId = s.accountId;
    challenge.payload = QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    // A challenge that sends nothing gets a digest no code can match.
    challenge.codeHash = s.deliver ? Secrets::codeDigest(id, code) : Secrets::digest(Secrets::newToken());
    challenge.sentAt = now;
    challenge.expiresAt = now + requestLifeMs;
    m_store.insert(challenge);
    if (s.deliver) {
        try {
            _send(s.channel, s.destination, code);
        } catch (...) {
            // The client never gets the id of a request whose send failed, so its row is removed.
            // The hourly reservation is not given back here.
            m_store.take(id);
            throw;
        }
    }
    // The reply has the same fields whether or not a message was sent, and nothing in it tells the
    // two cases apart.
    return {{QStringLiteral("otp_required"), true},
            {QStringLiteral("request_id"), id},
            {QStringLiteral("purpose"), s.purpose},
            {QStringLiteral("sent_to"), s.sentTo},
            {QStringLiteral("resend_in"), m_config.resendAfter},
            {QStringLiteral("channel"), s.channel}};
}

int OtpService::resend(const QString& requestId)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto row = m_store.byId(requestId);
    if (!row || row->value(QStringLiteral("expires_at")).toLongLong() < now)
        throw expiredRequest();
    if (row->value(QStringLiteral("sends")).toInt() >= maxSends)
        throw ApiError(429, QStringLiteral("too_many_codes"),
                       QStringLiteral("Too many codes for this request. Please start again later."));
    // Milliseconds left, rounded up to whole seconds for the message: with resendAfter at 60 and a
    // call 18.5 s after the last send, wait is 41500 and the text says 42s.
    const qint64 wait = row->value(QStringLiteral("sent_at")).toLongLong() + m_config.resendAfter * 1000LL - now;
    if (wait > 0)
        throw ApiError(429, QStringLiteral("too_soon"),
                       QStringLiteral("Too many attempts. Wait %1s.").arg((wait + 999) / 1000));
    const QString destination = row->value(QStringLiteral("destination")).toString();
    _reserveSend(destination, now);
    const QJsonObject payload =
        QJsonDocument::fromJson(row->value(QStringLiteral("payload")).toString().toUtf8()).object();
    // A missing or non-boolean value reads as false, so nothing is sent.
    const bool deliver = payload.value(QStringLiteral("deliver")).toBool();
    const QString code = Secrets::newCode();
    // Stored before sending; unlike in start, a failed send leaves the challenge in place.
    m_store.replaceCode(requestId,
                        deliver ? Secrets::codeDigest(requestId, code) : Secrets::digest(Secrets::newToken()), now);
    if (deliver)
        _send(row->value(QStringLiteral("channel")).toString(), destination, code);
    return m_config.resendAfter;
}

OtpService::Verified OtpService::verify(const QString& requestId, const QString& code, const QStringList& purposes,
                                        std::optional<qint64> account)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto row = m_store.byId(requestId);
    if (!row || row->value(QStringLiteral("expires_at")).toLongLong() < now
        || !purposes.contains(row->value(QStringLiteral("purpose")).toString()))
        throw expiredRequest();
    const QVariant owner = row->value(QStringLiteral("account_id"));
    // Without an account from the caller this check is skipped; with one, a challenge that has no
    // owner is refused too.
    if (account && (owner.isNull() || owner.toLongLong() != *account))
        throw expiredRequest();
    const int attempts = row->value(QStringLiteral("attempts")).toInt();
    if (attempts >= maxAttempts)
        throw tooManyAttempts();
    // However many requests are started, a number or address gets few wrong codes a day.
    const QString dailySubject = QStringLiteral("code:") + row->value(QStringLiteral("destination")).toString();
    if (m_accounts.failuresSince(dailySubject, now - 24 * 3600 * 1000LL).count >= maxWrongCodesPerDay)
        throw ApiError(429, QStringLiteral("too_many_attempts"),
                       QStringLiteral("Too many wrong codes today. Please try again tomorrow."));
    // A code's life runs from its last send, apart from the request's own expiry. Checked before
    // the try is counted, so a stale code costs no attempt.
    if (now > row->value(QStringLiteral("sent_at")).toLongLong() + codeLifeMs)
        throw ApiError(400, QStringLiteral("code_expired"),
                       QStringLiteral("This code has expired. Request a new one."));
    // The try is counted before the code is compared, so parallel guesses cannot exceed the limit.
    if (!m_store.addAttempt(requestId, maxAttempts))
        throw tooManyAttempts();
    const QString stored = row->value(QStringLiteral("code_hash")).toString();
    // The digest covers the request id as well, so it must be built from the same id that start or
    // resend used.
    if (!Secrets::equalDigests(stored, Secrets::codeDigest(requestId, code.trimmed()))) {
        m_accounts.addFailure(dailySubject, now);
        throw ApiError(400, QStringLiteral("wrong_code"),
                       attempts + 1 >= maxAttempts ? QStringLiteral("That code is not correct. Request a new one.")
                                                   : QStringLiteral("That code is not correct."));
    }
    // The row read earlier still supplies the result below; if the take fails, even a correct code
    // is refused.
    if (!m_store.take(requestId))
        throw expiredRequest();
    Verified verified;
    if (!owner.isNull())
        verified.accountId = owner.toLongLong();
    verified.payload = QJsonDocument::fromJson(row->value(QStringLiteral("payload")).toString().toUtf8()).object();
    verified.destination = row->value(QStringLiteral("destination")).toString();
    return verified;
}

void OtpService::_reserveSend(const QString& destination, qint64 now)
{
    if (!m_store.reserveSend(destination, now, now - 3600 * 1000LL, m_config.hourlyLimit))
        throw ApiError(429, QStringLiteral("rate_limited"),
                       QStringLiteral("Too many messages in the last hour. Please wait a little."));
}

void OtpService::_send(const QString& channel, const QString& to, const QString& code)
{
    OutgoingMessage message;
    message.channel = channel;
    // SMS destinations are kept without the plus sign, so 15550100 goes out as +15550100, while
    // limits and failure counts use the bare form.
    message.to = channel == QLatin1String("sms") ? QLatin1Char('+') + to : to;
    message.code = code;
    // The ten minutes are fixed text, not derived from codeLifeMs, so the two must be changed
    // together.
    message.text = QStringLiteral("Your Tovik POS code is ") + code + QStringLiteral(". It is valid for 10 minutes.");
    if (!m_delivery.send(message))
        throw ApiError(503, QStringLiteral("send_failed"),
                       QStringLiteral("We could not send the code right now. Please try again in a few minutes."));
}

} // namespace tovik::service
