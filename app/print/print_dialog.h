#pragma once

#include "core/receipt/paper_format.h"

#include <QString>

namespace tovik {

// The system print dialog for a PDF; returns once it is closed. Cancelling is not an error;
// a printer that refuses the job after the dialog is, and its reason is answered.
QString showPrintDialog(const QByteArray& pdf, const QString& jobName, const PaperFormat& format);

} // namespace tovik
