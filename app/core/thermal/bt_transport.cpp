/*
 * Owns the one transport of the process, created on first use and again after the slot was
 * emptied; replacing it destroys the old one, so references from btTransport() must not be kept
 * across setBtTransport().
 */
#include "core/thermal/bt_transport.h"

#include "core/thermal/qt_bt_transport.h"

namespace tovik {

namespace {

std::unique_ptr<BtTransport>& slot()
{
    static std::unique_ptr<BtTransport> transport;
    return transport;
}

} // namespace

BtTransport& btTransport()
{
    auto& t = slot();
    if (!t)
        t = makePlatformBtTransport();
    return *t;
}

void setBtTransport(std::unique_ptr<BtTransport> transport) { slot() = std::move(transport); }

} // namespace tovik
