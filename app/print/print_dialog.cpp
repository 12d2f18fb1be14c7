/*
 * Shows the system print dialog and then carries out the choice, either writing the PDF bytes to a
 * file or passing them to submitPdf for the chosen printer. The QPrinter here only holds settings,
 * and nothing is painted on it. Cancelling and success both answer an empty text, so a caller
 * cannot tell them apart.
 */
#include "print/print_dialog.h"

#include "print/pdf_submit.h"

#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace tovik {

QString showPrintDialog(const QByteArray& pdf, const QString& jobName, const PaperFormat& format)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(jobName);
    const QSizeF page = pdfFirstPageSize(pdf);
    // An unreadable PDF leaves the default paper in place; submitPdf reports the problem if a
    // printer is chosen.
    if (!page.isEmpty())
        printer.setPageSize(QPageSize(page, QPageSize::Point, QString(), QPageSize::ExactMatch));
    QPrintDialog dialog(&printer);
    dialog.setWindowTitle(jobName);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        // "Print to file": the receipt itself is the file.
        QFile out(printer.outputFileName());
        // A short write, as on a full disk, counts as a failure too.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(pdf) != pdf.size())
            return QStringLiteral("Could not write ") + printer.outputFileName();
        return {};
    }
    // Looked up after the dialog, since the user may have changed the printer there.
    const QPrinterInfo info = QPrinterInfo::printerInfo(printer.printerName());
    if (info.isNull())
        return QStringLiteral("Printer \"") + printer.printerName() + QStringLiteral("\" not found");
    return submitPdf(info, pdf, jobName, format, printer.copyCount());
}

} // namespace tovik
