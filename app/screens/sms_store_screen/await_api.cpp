/*
 * Turns the session's callback request into a blocking call, running a local event loop until the
 * answer arrives or the receiver is destroyed.
 */
#include "screens/sms_store_screen/await_api.h"

#include "core/session/session.h"

#include <QEventLoop>
#include <QPointer>

#include <optional>

namespace tovik {

ApiResult awaitApi(Session& session, const QString& method, const QString& path, const ApiArgs& args, QObject* receiver)
{
    QEventLoop loop;
    std::optional<ApiResult> result;
    session.request(method, path, args, &loop, [&result, &loop](const ApiResult& r) {
        result = r;
        loop.quit();
    });
    QMetaObject::Connection gone;
    if (receiver)
        gone = QObject::connect(receiver, &QObject::destroyed, &loop, &QEventLoop::quit);
    // A quit() before exec() has no effect, so if the answer is already there, entering the loop
    // would wait forever.
    if (!result)
        loop.exec();
    QObject::disconnect(gone);
    return result ? *result : ApiResult::failure(ApiException::network());
}

} // namespace tovik
