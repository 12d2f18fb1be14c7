#include "info_controller.h"

#include "service_config.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include <stdexcept>

namespace tovik::service {

namespace {

QJsonObject readLegal(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + path;
        return {};
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = path + QStringLiteral(" is not a JSON object");
        return {};
    }
    return doc.object();
}

} // namespace

void InfoController::addRoutes(Router& router)
{
    router.add("GET", QStringLiteral("ping"), Router::Access::Public, [this](const ApiRequest& r) { return ping(r); });
    router.add("GET", QStringLiteral("legal"), Router::Access::Public,
               [this](const ApiRequest& r) { return legal(r); });
}

QJsonObject InfoController::ping(const ApiRequest&)
{
    return {{QStringLiteral("api_version"), apiVersion},
            {QStringLiteral("server_time"), QDateTime::currentMSecsSinceEpoch()}};
}

// Read on every request, so the texts can be updated without a restart.
QJsonObject InfoController::legal(const ApiRequest&)
{
    if (m_ctx.config.legal.isEmpty())
        return {};
    QString error;
    QJsonObject texts = readLegal(m_ctx.config.legal, &error);
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    texts.remove(QStringLiteral("ok"));
    return texts;
}

QString InfoController::checkLegalFile(const QString& path)
{
    QString error;
    readLegal(path, &error);
    return error;
}

} // namespace tovik::service
