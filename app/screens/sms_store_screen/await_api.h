#pragma once

#include "core/session/api_client.h"

namespace tovik {

class Session;

// One request to the account service, waited for in a local event loop (the screen stays
// live), for the step-by-step payment flows. A receiver destroyed meanwhile ends the wait as
// a network failure.
ApiResult awaitApi(Session& session, const QString& method, const QString& path, const ApiArgs& args,
                   QObject* receiver);

} // namespace tovik
