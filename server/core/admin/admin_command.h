#pragma once

#include <QStringList>

namespace tovik::service {

// The operator's commands, run as "tovik-account-service admin ...": they open the database,
// do one thing in one transaction, print what they did and exit. `args` starts after "admin".
// Answers the exit code; output goes to stdout, refusals to stderr.
int runAdmin(const QStringList& args);

} // namespace tovik::service
