#pragma once

#include "core/db/app_db.h"

#include <optional>

namespace tovik {

class Session;

// Sends a PDF where "printer_mode" says: the dialog, a named printer or the Bluetooth printer.
// A failed direct or Bluetooth print falls back to the dialog with the same PDF and is then
// reported as "Printer error: " + the reason. Empty when nothing needs telling.
QString printPdf(Session& session, const QByteArray& pdf, const QString& jobName);

// buildReceipt, then printPdf as "Receipt " + the invoice number.
QString printReceipt(Session& session, const Row& sale, const Rows& items,
                     const std::optional<QString>& customerName = std::nullopt);

} // namespace tovik
