/*
 * Sends JSON requests to the session's server and hands each outcome to a callback as an
 * ApiResult. request() prepares the body and the idempotency key, send() starts the exchange with
 * its deadline, and finish() sorts the reply into success, server error or network failure. POSTs
 * that got no answer are remembered in m_unanswered, so that repeating the same one soon reuses
 * its key. The session supplies the base URL and the token, and a refused token ends in logout().
 */
#include "core/session/api_client.h"

#include "core/session/session.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

namespace tovik {
namespace {

QString encodedQuery(const QMap<QString, QString>& query)
{
    QByteArray out;
    for (auto it = query.begin(); it != query.end(); ++it) {
        if (!out.isEmpty())
            out += '&';
        // Percent-encoding both parts keeps '&', '=' and '+' inside a value from being read as
        // query syntax: "a+b" is sent as "a%2Bb". The result is pure ASCII, so the Latin-1
        // conversion loses nothing.
        out += QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value());
    }
    return QString::fromLatin1(out);
}

// A member "as text"; none when absent, null or empty.
QString textMember(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (v.isString())
        return v.toString();
    if (v.isDouble() || v.isBool())
        return v.toVariant().toString();
    return {};
}

} // namespace

ApiClient::ApiClient(Session& session, QObject* parent)
    : QObject(parent), m_session(session), m_net(new QNetworkAccessManager(this))
{
}

ApiClient::~ApiClient() = default;

QString ApiClient::newIdempotencyKey()
{
    // Four 32-bit words from the system generator give 16 bytes, written as 32 hex digits.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

void ApiClient::setTimeouts(int getMs, int postMs)
{
    m_getTimeoutMs = getMs;
    m_postTimeoutMs = postMs;
}

QNetworkReply* ApiClient::send(const QString& method, const QString& path, const QMap<QString, QString>& query,
                               const QByteArray& body, const QString& key, const std::optional<QString>& token,
                               int timeoutMs)
{
    QUrl url(m_session.baseUrl() + QLatin1Char('/') + path);
    if (!query.isEmpty())
        url.setQuery(encodedQuery(query));
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (token)
        req.setRawHeader("Authorization", "Bearer " + token->toUtf8());

    QNetworkReply* reply = nullptr;
    if (method == QLatin1String("GET")) {
        reply = m_net->get(req);
    } else {
        // A caller without a key, such as logout(), gets a fresh one here, so a POST does not
        // leave without the header.
        req.setRawHeader("Idempotency-Key", (key.isEmpty() ? newIdempotencyKey() : key).toLatin1());
        reply = m_net->post(req, body);
    }
    // A deadline for the whole exchange; the timer dies with the reply.
    QTimer::singleShot(timeoutMs, reply, [reply] {
        // The mark has to be set before abort(), which emits finished() at once; finish() then
        // reads it and reports a network failure.
        reply->setProperty("tovikTimedOut", true);
        reply->abort();
    });
    return reply;
}

QString ApiClient::_keyFor(const QByteArray& sent, const QString& given)
{
    if (!given.isEmpty())
        return given;
    // Expired entries are dropped before the lookup, so an old key cannot be found again and the
    // map does not keep growing with stale requests. A key given by the caller wins and skips all
    // of this.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (auto it = m_unanswered.begin(); it != m_unanswered.end();)
        it = now - it->atMs > kSameRequestMs ? m_unanswered.erase(it) : std::next(it);
    const auto found = m_unanswered.constFind(sent);
    return found != m_unanswered.constEnd() ? found->key : newIdempotencyKey();
}

void ApiClient::request(const QString& method, const QString& path, const ApiArgs& args, QObject* receiver,
                        ApiCallback done)
{
    const bool get = method == QLatin1String("GET");
    const std::optional<QString> token = m_session.token();
    QByteArray body;
    QByteArray sent; // what identifies this POST, as a digest: it may hold a password
    QString key = args.idempotencyKey;
    if (!get && !args.bodyText.isEmpty()) {
        // Written beside the screen because it is large (a sync push): not digested here, where
        // the work would grow with it; a push is safe to send again under a new key.
        body = args.bodyText;
    } else if (!get) {
        // A POST without a body sends an empty object, "{}".
        body = QJsonDocument(args.body.value_or(QJsonObject())).toJson(QJsonDocument::Compact);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // Path and token are part of the digest, so the same body sent to another path, or by
        // another account, counts as a different request and gets its own key.
        hash.addData(QByteArray(path.toUtf8() + '\n' + token.value_or(QString()).toUtf8() + '\n'));
        hash.addData(body);
        sent = hash.result();
        key = _keyFor(sent, args.idempotencyKey);
    }
    QNetworkReply* reply = send(method, path, args.query, body, key, token, get ? m_getTimeoutMs : m_postTimeoutMs);
    // Read back in finish(), where a successful answer is then returned as raw text instead of
    // being parsed.
    reply->setProperty("tovikAnswerAsText", args.answerAsText);
    const bool hasReceiver = receiver != nullptr;
    QPointer<QObject> guard(receiver);
    // With this object as context, the handler does not run once the client is destroyed. The
    // token is captured as it was sent, since the session's may have changed by the time the
    // answer arrives.
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, token, sent, key, hasReceiver, guard, done = std::move(done)] {
                reply->deleteLater();
                const ApiResult result = finish(reply, token);
                // GETs and prepared body texts leave the digest empty and are not remembered.
                if (!sent.isEmpty()) {
                    // Without an answer the server may or may not have acted on the POST, so its
                    // key is kept for a retry. Any answer, even an error, settles the request and
                    // drops the key. This happens before the receiver check, so it holds even if
                    // the screen that asked is gone.
                    if (!result.ok() && result.error().isNetwork())
                        m_unanswered.insert(sent, {key, QDateTime::currentMSecsSinceEpoch()});
                    else
                        m_unanswered.remove(sent);
                }
                // A receiver that was given but has died cancels the callback; passing null means
                // the callback is not tied to an object's life.
                if (hasReceiver && !guard)
                    return;
                if (done)
                    done(result);
            });
}

void ApiClient::get(const QString& path, QObject* receiver, ApiCallback done, const QMap<QString, QString>& query)
{
    request(QStringLiteral("GET"), path, ApiArgs{std::nullopt, query}, receiver, std::move(done));
}

void ApiClient::post(const QString& path, const QJsonObject& body, QObject* receiver, ApiCallback done)
{
    request(QStringLiteral("POST"), path, ApiArgs{body, {}}, receiver, std::move(done));
}

ApiResult ApiClient::finish(QNetworkReply* reply, const std::optional<QString>& sentToken)
{
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The timeout mark is checked as well because a status may already have arrived when the
    // deadline cut the body short.
    if (!statusAttr.isValid() || reply->property("tovikTimedOut").toBool())
        return ApiResult::failure(ApiException::network());
    const int status = statusAttr.toInt();

    const QByteArray text = reply->readAll();
    // Only 2xx answers are passed on as raw text; an error still goes through the JSON path below,
    // so its message and code are found.
    if (status >= 200 && status < 300 && reply->property("tovikAnswerAsText").toBool())
        return ApiResult::successText(text);
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return ApiResult::failure(
            ApiException(QStringLiteral("Unexpected server response (%1)").arg(status), QStringLiteral("error")));
    const QJsonObject answer = doc.object();

    // An answer without an "ok" member counts as success; only an explicit false, or a status of
    // 400 and above, makes it a failure.
    if (status < 400 && answer.value(QStringLiteral("ok")) != QJsonValue(false))
        return ApiResult::success(answer);

    // Only the token this request carried is known to be refused: a 401 for a request sent
    // before a sign-out and a new sign-in must not sign the new account out.
    if (status == 401 && sentToken && m_session.token() == sentToken)
        logout(false);

    QString message = textMember(answer, QStringLiteral("message"));
    QString code = textMember(answer, QStringLiteral("error"));
    return ApiResult::failure(ApiException(message.isEmpty() ? QStringLiteral("Request failed") : message,
                                           code.isEmpty() ? QStringLiteral("error") : code));
}

void ApiClient::logout(bool remote)
{
    // Copied before the local sign-out, because the request below still has to carry it.
    const std::optional<QString> token = m_session.token();
    // Ownership of the database moves here; it is closed now and destroyed when this function
    // returns.
    std::unique_ptr<AppDb> db = m_session._signOutLocally();
    if (db)
        db->close();
    if (!remote || !token)
        return;
    // Nobody waits for this; its answer and any failure are ignored.
    QNetworkReply* reply = send(QStringLiteral("POST"), QStringLiteral("auth/logout"), {}, QByteArrayLiteral("{}"), {},
                                token, kLogoutTimeoutMs);
    // This reply bypasses request() and its handler, so it has to delete itself.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

void ApiClient::refreshAccountRecord(QObject* receiver, std::function<void()> done)
{
    const std::optional<QString> token = m_session.token();
    get(QStringLiteral("me"), receiver, [this, token, done = std::move(done)](const ApiResult& r) {
        // An answer for an account that has signed out since is dropped.
        if (r.ok() && token && m_session.token() == token) {
            const QJsonValue plan = r.data().value(QStringLiteral("plan"));
            if (plan.isObject())
                m_session.setAccountRecord(plan.toObject());
        }
        // Runs after a failed or dropped answer too, so a caller waiting on it is released; only a
        // destroyed receiver prevents it.
        if (done)
            done();
    });
}

void ApiClient::legalTexts(QObject* receiver, std::function<void(const std::optional<QJsonObject>&)> done)
{
    get(QStringLiteral("legal"), receiver, [this, done = std::move(done)](const ApiResult& r) {
        const QString key = QStringLiteral("legal_cache");
        if (r.ok()) {
            // Each good answer replaces the stored copy, which is the fallback when a later
            // request fails.
            m_session.prefs().setString(key, QString::fromUtf8(QJsonDocument(r.data()).toJson(QJsonDocument::Compact)));
            m_session.prefs().waitForSaved();
            done(r.data());
            return;
        }
        // Stays empty when nothing was stored or the stored text is not a JSON object, so the
        // caller must handle having no texts.
        std::optional<QJsonObject> cached;
        if (const auto text = m_session.prefs().getString(key)) {
            const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
            if (doc.isObject())
                cached = doc.object();
        }
        done(cached);
    });
}

} // namespace tovik
