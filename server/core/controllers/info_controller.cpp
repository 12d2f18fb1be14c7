/*
 * Answers ping and the legal texts. For a signed-in till, ping also records how far its clock is
 * off and lists the shop's other tills that are wrong. readLegal serves both the requests and the
 * start-up check, so both judge the file by the same rules.
 */
#include "info_controller.h"

#include "service_config.h"
#include "store/sync_store.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <stdexcept>

namespace tovik::service {

namespace {

// On failure sets *error and returns an empty object. An empty object is also a valid file, so
// callers must start with an empty error and test that, not the result.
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
    router.add("GET", QStringLiteral("ping"), Router::Access::Either, [this](const ApiRequest& r) { return ping(r); });
    router.add("GET", QStringLiteral("legal"), Router::Access::Public,
               [this](const ApiRequest& r) { return legal(r); });
}

QJsonObject InfoController::ping(const ApiRequest& request)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QJsonObject out{{QStringLiteral("api_version"), apiVersion}, {QStringLiteral("server_time"), now}};
    // Account 0 means the request came without a sign-in; such a caller gets version and time
    // only.
    if (request.accountId == 0)
        return out;
    // A signed-in till says what its clock read when it asked; the shop's other tills learn
    // from their own pings when one of them is wrong.
    bool ok = false;
    const qint64 clientTime = request.queryValue(QStringLiteral("client_time")).toLongLong(&ok);
    // The offset is till minus server, so a positive one runs ahead: a till at 12:05 when the
    // server has 12:00 reports 300000 ms, beyond the tolerance of 120000. A missing or unreadable
    // time is skipped, and the list below is still sent.
    if (ok && clientTime > 0)
        m_ctx.sync.reportClock(request.accountId, request.tokenHash, clientTime - now, now);
    QJsonArray clocks;
    for (const DbRow& row :
         m_ctx.sync.clocksOff(request.accountId, request.tokenHash, clockToleranceMs, now - clockSeenWithinMs))
        clocks.append(QJsonObject{{QStringLiteral("device_name"), row.value(QStringLiteral("device_name")).toString()},
                                  {QStringLiteral("offset_ms"), row.value(QStringLiteral("offset_ms")).toLongLong()}});
    out.insert(QStringLiteral("clocks"), clocks);
    return out;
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
    // "ok" belongs to the answer's envelope, so a key of that name in the file must not reach it.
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
