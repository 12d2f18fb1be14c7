/*
 * Lists the installed printers and sends a PDF to one of them without a dialog. The printer's name
 * is settled and checked against the installed ones before submitPdf gets the job; an empty answer
 * means it was accepted.
 */
#include "print/direct_print.h"

#include "core/session/session.h"
#include "print/pdf_submit.h"

#include <QPrinterInfo>

namespace tovik {

// The name serves as both the shown text and the stored id.
PrinterEntries windowsPrinters()
{
    PrinterEntries out;
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        out.append({name, name});
    return out;
}

QString printDirectWindows(const Session& session, const QByteArray& pdf, const PaperFormat& format,
                           const std::optional<QString>& printerName)
{
    // A given name wins over the session's even when it is empty, which then ends in the "No
    // printer selected" answer.
    const QString name = printerName ? *printerName : session.printerName();
    if (name.isEmpty())
        return QStringLiteral("No printer selected in Settings");
    const QString quoted = u'"' + name + u'"';
    // Exact match only: a name that differs in case is another printer to the spooler.
    const QStringList installed = QPrinterInfo::availablePrinterNames();
    if (!installed.contains(name, Qt::CaseSensitive))
        return QStringLiteral("Printer ") + quoted + QStringLiteral(" not found");
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    // Looked up separately from the list above, so the printer may be gone by now or the answer
    // may carry another name.
    if (info.isNull() || info.printerName() != name)
        return QStringLiteral("Printer ") + quoted + QStringLiteral(" not found");
    // Only whether submitPdf reported something matters here; its own text is replaced by this
    // message.
    if (!submitPdf(info, pdf, QString(), format).isEmpty())
        return QStringLiteral("Printer ") + quoted + QStringLiteral(" rejected the job");
    return {};
}

} // namespace tovik
