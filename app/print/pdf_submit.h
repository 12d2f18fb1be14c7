#pragma once

#include "core/receipt/paper_format.h"

#include <QString>

class QPrinterInfo;
class QPrinter;

namespace tovik {

// Hands a PDF to an installed printer. With CUPS the document goes as it is (its text
// and fonts intact); the Windows spooler gets the pages painted at the printer's resolution.
// Answers an empty text when the job was accepted, else why not.
QString submitPdf(const QPrinterInfo& printer, const QByteArray& pdf, const QString& jobName,
                  const PaperFormat& format);

// Paints every page of the PDF onto an open printer (the spooler and the dialog path).
QString paintPdf(QPrinter& printer, const QByteArray& pdf);

} // namespace tovik
