#pragma once

#include "core/receipt/paper_format.h"
#include "core/thermal/printer_entry.h"

#include <optional>

namespace tovik {

class Session;

// Each answers an empty text on success, otherwise the failure text for the user.

// The receipt's first page as ESC/POS raster data, in one write to the receipt printer.
QString printBluetooth(Session& session, const QByteArray& pdf, const PaperFormat& format);
// Each page one label (TSPL or ESC/POS), one write per label, 120 ms apart.
QString printBluetoothLabels(Session& session, const QByteArray& pdf, bool tspl, double heightMm, double widthMm);
// Paired devices as (name, address); `error` gets the transport's failure.
PrinterEntries pairedBluetoothPrinters(QString* error = nullptr);

// Makes sure the printer at `address` is the connected one.
QString _btConnect(const QString& address, const QString& name);
// The printer this process last connected to; receipts and labels share the link.
std::optional<QString>& _connectedMac();

} // namespace tovik
