#pragma once

namespace tovik {

// The start-up sequence and the event loop; answers the process exit code.
int runApplication(int& argc, char** argv);

} // namespace tovik
