#pragma once

#include "core/receipt/paper_format.h"
#include "core/thermal/printer_entry.h"

#include <optional>

namespace tovik {

class Session;

// The installed printers as (name, name), in the print service's order; empty when the
// print service cannot be reached.
PrinterEntries windowsPrinters();

// Prints the PDF to the installed printer of that exact name (or "printer_name") without a
// dialog. Answers an empty text once the print service took the job, else the failure.
QString printDirectWindows(const Session& session, const QByteArray& pdf, const PaperFormat& format,
                           const std::optional<QString>& printerName = std::nullopt);

} // namespace tovik
