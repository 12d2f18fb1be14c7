#pragma once

#include "api_request.h"
#include "http/http_request.h"

#include <QHash>

#include <functional>
#include <optional>

namespace tovik::service {

class AccountStore;

using ApiHandler = std::function<QJsonObject(const ApiRequest&)>;
// A handler that writes its whole successful answer, "ok" included, as JSON text: for answers
// put together from stored JSON without decoding it.
using ApiTextHandler = std::function<QByteArray(const ApiRequest&)>;

// Maps "METHOD path" below /api/ to a controller method and wraps every answer in the
// envelope: {"ok": true, ...} or {"ok": false, "error", "message"} with its status.
class Router {
public:
    enum class Access { Public, SignedIn };

    explicit Router(AccountStore& accounts) : m_accounts(accounts) {}

    void add(const QByteArray& method, const QString& path, Access access, ApiHandler handler);
    void addText(const QByteArray& method, const QString& path, Access access, ApiTextHandler handler);
    HttpResponse handle(const HttpRequest& request);
    // Before a large body is read: a route that needs a sign-in is refused at once without one.
    std::optional<HttpResponse> checkHead(const HttpRequest& request);

private:
    struct Route {
        Access access;
        ApiHandler handler;
        ApiTextHandler textHandler;
    };

    HttpResponse _dispatch(const HttpRequest& request);
    const Route* _route(const HttpRequest& request, QString* path) const;
    qint64 _account(const HttpRequest& request, QString* tokenHash) const;
    static HttpResponse _envelope(int status, const QJsonObject& body);

    AccountStore& m_accounts;
    QHash<QString, Route> m_routes;
};

} // namespace tovik::service
