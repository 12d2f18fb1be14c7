#pragma once

#include "core/receipt/paper_format.h"

#include <QSizeF>
#include <QString>

class QPrinterInfo;
class QPrinter;

namespace tovik {

// Hands a PDF to an installed printer. With CUPS the document goes as it is (its text
// and fonts intact); the Windows spooler gets the pages painted at the printer's resolution.
// The job is named `jobName`, or the PDF's title when that is empty. Answers an empty
// text when the job was accepted, else why not. `copies` copies go in the one job.
QString submitPdf(const QPrinterInfo& printer, const QByteArray& pdf, const QString& jobName, const PaperFormat& format,
                  int copies = 1);

// The first page's size in points (empty when the PDF cannot be read) and its title.
QSizeF pdfFirstPageSize(const QByteArray& pdf, QString* title = nullptr);

// Paints every page of the PDF onto an open printer (the spooler and the dialog path), once
// per copy when the printer cannot make copies itself.
QString paintPdf(QPrinter& printer, const QByteArray& pdf);

} // namespace tovik
