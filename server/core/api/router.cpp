#include "router.h"

#include "api_error.h"
#include "security/secrets.h"
#include "store/account_store.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cstdio>
#include <exception>

namespace tovik::service {

QString ApiRequest::queryValue(const QString& name) const
{
    for (const auto& [key, value] : http.query.queryItems(QUrl::FullyDecoded)) {
        if (key == name)
            return value;
    }
    return {};
}

void Router::add(const QByteArray& method, const QString& path, Access access, ApiHandler handler)
{
    m_routes.insert(QString::fromLatin1(method) + QLatin1Char(' ') + path, {access, std::move(handler)});
}

HttpResponse Router::handle(const HttpRequest& request)
{
    HttpResponse response;
    int status = 200;
    QJsonObject body;
    try {
        body = _dispatch(request);
        body.insert(QStringLiteral("ok"), true);
    } catch (const ApiError& e) {
        status = e.status();
        body = {{QStringLiteral("ok"), false},
                {QStringLiteral("error"), e.error()},
                {QStringLiteral("message"), e.message()}};
    } catch (const std::exception& e) {
        // The detail goes to the operator only; it never carries passwords, codes or tokens.
        std::fprintf(stderr, "error in %s %s: %s\n", request.method.constData(), request.path.toUtf8().constData(),
                     e.what());
        status = 500;
        body = {{QStringLiteral("ok"), false},
                {QStringLiteral("error"), QStringLiteral("server_error")},
                {QStringLiteral("message"), QStringLiteral("Server error")}};
    }
    response.status = status;
    response.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return response;
}

QJsonObject Router::_dispatch(const HttpRequest& request)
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
        const bool otherMethod =
            m_routes.contains(QStringLiteral("GET ") + path) || m_routes.contains(QStringLiteral("POST ") + path);
        throw ApiError(otherMethod ? 405 : 404, QStringLiteral("not_found"), QStringLiteral("Request failed"));
    }

    ApiRequest api{request, {}, 0, {}};
    if (request.method == "POST") {
        const QByteArray raw = request.body.trimmed();
        if (!raw.isEmpty()) {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(raw, &error);
            if (error.error != QJsonParseError::NoError || !doc.isObject())
                throw ApiError(400, QStringLiteral("bad_json"), QStringLiteral("Request failed"));
            api.body = doc.object();
        }
    }
    if (found->access == Access::SignedIn) {
        const QByteArray header = request.headers.value("authorization");
        if (!header.startsWith("Bearer ") || header.size() <= 7)
            throw ApiError::loginRequired();
        api.tokenHash = Secrets::digest(QString::fromLatin1(header.mid(7).trimmed()));
        const auto account = m_accounts.sessionAccount(api.tokenHash);
        if (!account)
            throw ApiError::loginRequired();
        api.accountId = *account;
    }
    return found->handler(api);
}

} // namespace tovik::service
