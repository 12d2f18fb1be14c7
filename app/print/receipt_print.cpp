/*
 * Lays out a receipt as a PDF and sends it by the session's printer mode. A direct or Bluetooth
 * print that succeeds returns at once. Every other case, a failed attempt included, goes on to the
 * print dialog.
 */
#include "print/receipt_print.h"

#include "core/receipt/paper_format.h"
#include "core/receipt/receipt_builder.h"
#include "core/session/session.h"
#include "core/thermal/bluetooth_print.h"
#include "print/direct_print.h"
#include "print/print_dialog.h"

namespace tovik {

QString printPdf(Session& session, const QByteArray& pdf, const QString& jobName)
{
    const PaperFormat format = paperFormat(session);
    const QString mode = session.printerMode();
    QString failure;
    if (mode == QLatin1String("direct")) {
        failure = printDirectWindows(session, pdf, format);
        if (failure.isEmpty())
            return {};
    } else if (mode == QLatin1String("bluetooth")) {
        failure = printBluetooth(session, pdf, format);
        if (failure.isEmpty())
            return {};
    }
    // Kept apart from the dialog's own result, so the user still learns why the configured printer
    // was passed over.
    const QString kept = failure.isEmpty() ? QString() : QStringLiteral("Printer error: ") + failure;
    const QString dialogFailure = showPrintDialog(pdf, jobName, format);
    // This reason goes first even if the dialog printed the receipt, so a returned error does not
    // mean that no paper came out.
    if (!kept.isEmpty())
        return kept;
    return dialogFailure.isEmpty() ? QString() : QStringLiteral("Printer error: ") + dialogFailure;
}

QString printReceipt(Session& session, const Row& sale, const Rows& items, const std::optional<QString>& customerName)
{
    const QByteArray pdf = buildReceipt(session, sale, items, customerName);
    // Stops before any printer or dialog is involved, as there is nothing to show in one.
    if (pdf.isEmpty())
        return QStringLiteral("Printer error: the receipt could not be laid out");
    return printPdf(session, pdf, QStringLiteral("Receipt ") + sale.value(QStringLiteral("invoice_no")).toString());
}

} // namespace tovik
