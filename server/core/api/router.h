#pragma once

#include "api_request.h"
#include "http/http_request.h"
#include "repeat_guard.h"

#include <QHash>

#include <functional>
#include <optional>

namespace tovik::service {

class AccountStore;
class AnswerStore;

using ApiHandler = std::function<QJsonObject(const ApiRequest&)>;
// A handler that writes its whole successful answer, "ok" included, as JSON text: for answers
// put together from stored JSON without decoding it.
using ApiTextHandler = std::function<QByteArray(const ApiRequest&)>;

// Maps "METHOD path" below /api/ to a controller method and wraps every answer in the
// envelope: {"ok": true, ...} or {"ok": false, "error", "message"} with its status. A POST
// with an "Idempotency-Key" runs once per key (RepeatGuard).
class Router {
public:
    // Either: open to all, and signed in when the request carries a token that holds.
    enum class Access { Public, SignedIn, Either };

    Router(AccountStore& accounts, AnswerStore& answers) : m_accounts(accounts), m_repeats(answers) {}

    void add(const QByteArray& method, const QString& path, Access access, ApiHandler handler);
    // A changing route whose work is all in the service database and safe to run again: with a
    // request key, its work and its kept answer are one transaction (RepeatGuard::runTogether).
    void addRepeatable(const QByteArray& method, const QString& path, Access access, ApiHandler handler);
    void addText(const QByteArray& method, const QString& path, Access access, ApiTextHandler handler);
    HttpResponse handle(const HttpRequest& request);
    // Before a large body is read: a route that needs a sign-in is refused at once without one.
    std::optional<HttpResponse> checkHead(const HttpRequest& request);

private:
    struct Route {
        Access access;
        ApiHandler handler;
        ApiTextHandler textHandler;
        bool together = false;
    };

    HttpResponse _dispatch(const HttpRequest& request);
    const Route* _route(const HttpRequest& request, QString* path) const;
    static QJsonObject _body(const HttpRequest& request);
    static QString _bearer(const HttpRequest& request);
    qint64 _account(const HttpRequest& request, QString* tokenHash) const;
    static HttpResponse _envelope(int status, const QJsonObject& body);
    // Runs `f`, turning a refusal or a fault into its enveloped answer.
    static HttpResponse _answering(const HttpRequest& request, const std::function<HttpResponse()>& f);

    AccountStore& m_accounts;
    RepeatGuard m_repeats;
    QHash<QString, Route> m_routes;
};

} // namespace tovik::service
