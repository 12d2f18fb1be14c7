#pragma once

#include "core/thermal/printer_entry.h"

#include <QByteArray>

#include <memory>

namespace tovik {

// What printing needs of a Bluetooth serial link to a printer. Calls block until the
// platform answers (with their own time-outs), running the event loop meanwhile.
class BtTransport {
public:
    virtual ~BtTransport() = default;

    // Empty when this build can talk Bluetooth; otherwise the reason for the user.
    virtual QString unavailableReason() const { return {}; }
    virtual bool requestPermission() = 0;
    virtual bool isOn() = 0;
    virtual bool isConnected() = 0;
    virtual void disconnect() = 0;
    virtual bool connectTo(const QString& address) = 0;
    virtual bool write(const QByteArray& bytes) = 0;
    virtual PrinterEntries paired(QString* error) = 0;
};

// The process's transport: the platform's own unless a test put another in place.
BtTransport& btTransport();
// Replaces the transport (tests); nullptr goes back to the platform's.
void setBtTransport(std::unique_ptr<BtTransport> transport);

} // namespace tovik
