/*
 * Finds the route for a request, checks the sign-in, runs the handler and turns the outcome into a
 * JSON or text answer. Routes are added first; handle then runs _dispatch inside _answering.
 * _dispatch resolves the route, reads the body and hands two closures, admit and answer, to
 * RepeatGuard, or calls them in that order itself when there is no request key. admit fills in the
 * account in the ApiRequest that answer passes to the handler. checkHead makes the route and
 * sign-in checks alone, without the body.
 */
#include "router.h"

#include "api_error.h"
#include "security/secrets.h"
#include "store/account_store.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cstdio>
#include <exception>
#include <functional>

namespace tovik::service {

QString ApiRequest::queryValue(const QString& name) const
{
    for (const auto& [key, value] : http.query.queryItems(QUrl::FullyDecoded)) {
        if (key == name)
            return value;
    }
    return {};
}

// The key is method, space, path, such as "POST a/b". The path must come without "/api/" and
// without a closing slash, since _route strips both before it looks up.
void Router::add(const QByteArray& method, const QString& path, Access access, ApiHandler handler)
{
    m_routes.insert(QString::fromLatin1(method) + QLatin1Char(' ') + path, {access, std::move(handler), {}});
}

// The closing true sets together, so a POST with a request key goes through runTogether; the
// handler must keep its work inside the service database.
void Router::addRepeatable(const QByteArray& method, const QString& path, Access access, ApiHandler handler)
{
    m_routes.insert(QString::fromLatin1(method) + QLatin1Char(' ') + path, {access, std::move(handler), {}, true});
}

void Router::addText(const QByteArray& method, const QString& path, Access access, ApiTextHandler handler)
{
    // With the JSON handler left empty, _dispatch takes the text branch: the text is the whole
    // body, with no "ok" member.
    m_routes.insert(QString::fromLatin1(method) + QLatin1Char(' ') + path, {access, {}, std::move(handler)});
}

namespace {

// U+0000 cuts a statement short on PostgreSQL and means nothing in any field: refused anywhere.
bool holdsNul(const QJsonValue& v)
{
    if (v.isString())
        return v.toString().contains(QChar(0));
    if (v.isArray()) {
        for (const QJsonValue& item : v.toArray())
            if (holdsNul(item))
                return true;
    }
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            if (it.key().contains(QChar(0)) || holdsNul(it.value()))
                return true;
    }
    return false;
}

} // namespace

HttpResponse Router::_envelope(int status, const QJsonObject& body)
{
    HttpResponse response;
    response.status = status;
    response.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return response;
}

HttpResponse Router::_answering(const HttpRequest& request, const std::function<HttpResponse()>& f)
{
    try {
        return f();
    } catch (const ApiError& e) {
        // Caught ahead of std::exception, its base; the other way round each refusal would turn
        // into a 500.
        return _envelope(e.status(), {{QStringLiteral("ok"), false},
                                      {QStringLiteral("error"), e.error()},
                                      {QStringLiteral("message"), e.message()}});
    } catch (const std::exception& e) {
        // The detail goes to the operator only; it never carries passwords, codes or tokens.
        std::fprintf(stderr, "error in %s %s: %s\n", request.method.constData(), request.path.toUtf8().constData(),
                     e.what());
        return _envelope(500, {{QStringLiteral("ok"), false},
                               {QStringLiteral("error"), QStringLiteral("server_error")},
                               {QStringLiteral("message"), QStringLiteral("Server error")}});
    }
}

HttpResponse Router::handle(const HttpRequest& request)
{
    return _answering(request, [&] { return _dispatch(request); });
}

// Empty means the request may go on. Routes with Access::Either are not checked, because a stale
// token is accepted there, and the hash is dropped since _dispatch looks the account up again.
std::optional<HttpResponse> Router::checkHead(const HttpRequest& request)
{
    try {
        QString path;
        const Route* route = _route(request, &path);
        if (route->access == Access::SignedIn) {
            QString hash;
            _account(request, &hash);
        }
        return std::nullopt;
    } catch (const ApiError& e) {
        return _envelope(e.status(), {{QStringLiteral("ok"), false},
                                      {QStringLiteral("error"), e.error()},
                                      {QStringLiteral("message"), e.message()}});
    }
}

// Answers a pointer into m_routes, so no route may be added while it is in use. "/api/a/b/" is
// looked up as "a/b"; one closing slash is dropped, not several.
const Router::Route* Router::_route(const HttpRequest& request, QString* pathOut) const
{
    static const QString prefix = QStringLiteral("/api/");
    QString path = request.path;
    if (!path.startsWith(prefix))
        throw ApiError(404, QStringLiteral("not_found"), QStringLiteral("Request failed"));
    path = path.mid(prefix.size());
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const auto found = m_routes.constFind(QString::fromLatin1(request.method) + QLatin1Char(' ') + path);
    if (found == m_routes.constEnd()) {
        // A path known under GET or POST gives 405, any other 404; both carry the same error code.
        const bool otherMethod =
            m_routes.contains(QStringLiteral("GET ") + path) || m_routes.contains(QStringLiteral("POST ") + path);
        throw ApiError(otherMethod ? 405 : 404, QStringLiteral("not_found"), QStringLiteral("Request failed"));
    }
    *pathOut = path;
    return &found.value();
}

QString Router::_bearer(const HttpRequest& request)
{
    const QByteArray header = request.headers.value("authorization");
    if (!header.startsWith("Bearer ") || header.size() <= 7)
        throw ApiError::loginRequired();
    return QString::fromLatin1(header.mid(7).trimmed());
}

qint64 Router::_account(const HttpRequest& request, QString* tokenHash) const
{
    const auto hash = Secrets::digest(_bearer(request));
    // The store is asked with the digest, not the token itself. tokenHash is written only once the
    // session is found.
    const auto account = m_accounts.sessionAccount(hash);
    if (!account)
        throw ApiError::loginRequired();
    *tokenHash = hash;
    return *account;
}

QJsonObject Router::_body(const HttpRequest& request)
{
    // A body on other methods is ignored, and an empty POST counts as an empty object, so handlers
    // see absent members instead of an error.
    if (request.method != "POST")
        return {};
    const QByteArray raw = request.body.trimmed();
    if (raw.isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(raw, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw ApiError(400, QStringLiteral("bad_json"), QStringLiteral("Request failed"));
    // Only the escape can put U+0000 into valid JSON text, so a body without it is not walked
    // through.
    if ((raw.contains("\\u0000") || raw.contains('\0')) && holdsNul(doc.object()))
        throw ApiError(400, QStringLiteral("bad_request"), QStringLiteral("Request failed"));
    return doc.object();
}

HttpResponse Router::_dispatch(const HttpRequest& request)
{
    QString path;
    const Route* found = _route(request, &path);
    ApiRequest api{request, _body(request), 0, {}};
    // Held back in a closure because RepeatGuard calls it only before it takes a request on; a
    // kept answer is given again without it, even when the session has ended.
    const auto admit = [&] {
        if (found->access == Access::SignedIn)
            api.accountId = _account(request, &api.tokenHash);
        if (found->access == Access::Either && request.headers.contains("authorization")) {
            try {
                api.accountId = _account(request, &api.tokenHash);
            } catch (const ApiError&) {
                api.accountId = 0; // a stale token does not sign the till out of an open route
                api.tokenHash.clear();
            }
        }
    };
    const auto answer = [&] {
        // Faults of the handler become a response here, inside the guard, so it sees a status:
        // below 400 it keeps the answer, from 400 on it keeps nothing and the key can be used
        // again.
        return _answering(request, [&] {
            if (found->textHandler) {
                HttpResponse response;
                response.body = found->textHandler(api);
                return response;
            }
            QJsonObject body = found->handler(api);
            body.insert(QStringLiteral("ok"), true);
            return _envelope(200, body);
        });
    };
    const QByteArray key = request.headers.value("idempotency-key");
    if (request.method != "POST" || key.isEmpty()) {
        admit();
        return answer();
    }
    if (!RepeatGuard::validKey(key))
        throw ApiError(400, QStringLiteral("bad_request_key"), QStringLiteral("The request key is not valid."));
    // Behind a sign-in the answer belongs to the token it was made for, and stays there after the
    // request itself ended the session (a sign-out, a deleted account).
    const QString who = found->access == Access::SignedIn ? Secrets::digest(_bearer(request)) : QString();
    // The body as sent: a resend carries the same bytes, and a large push is not written out again.
    const QByteArray sent = request.body.trimmed();
    // No body and "{}" mean the same to a handler, so they share one digest and count as a repeat
    // of each other.
    const QByteArray kept = sent.isEmpty() ? QByteArrayLiteral("{}") : sent;
    return found->together ? m_repeats.runTogether(who, path, key, kept, admit, answer)
                           : m_repeats.run(who, path, key, kept, admit, answer);
}

} // namespace tovik::service
