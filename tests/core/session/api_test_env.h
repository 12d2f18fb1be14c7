#pragma once

#include "core/db/app_db.h"
#include "core/session/session.h"
#include "support/scripted_http_server.h"
#include "support/test_env.h"

#include <QtTest>

namespace tovik::test {

// A loaded session talking to a scripted responder on 127.0.0.1.
struct ApiTestEnv {
    TempSupportDir dir;
    std::unique_ptr<Session> session = loadedSession();
    ScriptedHttpServer server;

    ApiTestEnv() { session->setBaseUrl(server.baseUrl()); }

    void signIn(const QString& token = QStringLiteral("tok-1"))
    {
        session->setSignedIn(token, sampleUser(), QJsonObject{{QStringLiteral("sms_balance"), 5}},
                             AppDb::open(42, session->deviceUid()));
        session->prefs().setString(QStringLiteral("sync_state"), QStringLiteral("{\"sales\":7}"));
    }

    // Runs one request to its end and hands back what the continuation saw.
    std::optional<ApiResult> call(const QString& method, const QString& path, const ApiArgs& args = {})
    {
        std::optional<ApiResult> out;
        session->request(method, path, args, nullptr, [&out](const ApiResult& r) { out = r; });
        if (!QTest::qWaitFor([&out] { return out.has_value(); }, 10000))
            qWarning("no answer within 10 s");
        return out;
    }
};

} // namespace tovik::test
