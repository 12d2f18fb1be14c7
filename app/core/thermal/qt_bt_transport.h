#pragma once

#include "core/thermal/bt_transport.h"

namespace tovik {

// Qt Bluetooth over the serial port profile when the build has it; otherwise a transport
// that answers every call with "not available".
std::unique_ptr<BtTransport> makePlatformBtTransport();

} // namespace tovik
