#pragma once

#include "http/http_request.h"

#include <QJsonObject>

#include <optional>

namespace tovik::service {

// What a controller method gets: the HTTP request, its JSON body and, behind a token,
// the signed-in account.
struct ApiRequest {
    const HttpRequest& http;
    QJsonObject body;
    qint64 accountId = 0;
    QString tokenHash;

    // A body member as text; absent or not a string gives "".
    QString text(const QString& name) const { return body.value(name).toString(); }
    QString queryValue(const QString& name) const;
};

} // namespace tovik::service
