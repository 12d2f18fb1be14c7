#pragma once

#include <QList>
#include <QString>

namespace tovik {

// A printer offered in the settings pickers: what to show and what to store.
struct PrinterEntry {
    QString name;
    QString id; // the printer name for installed printers, the device address for Bluetooth

    bool operator==(const PrinterEntry&) const = default;
};

using PrinterEntries = QList<PrinterEntry>;

} // namespace tovik
