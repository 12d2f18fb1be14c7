/*
 * Turns products with copy counts into one PDF of labels and sends it where the session's label
 * mode says. The items are checked in full before the layout starts, so a job that throws has
 * printed nothing. A direct or Bluetooth attempt that succeeds ends the work; one that fails
 * leaves its reason in a string that outlives the dialog shown next.
 */
#include "print/label_print.h"

#include "core/i18n/translate.h"
#include "core/labels/barcode_symbol.h"
#include "core/session/session.h"
#include "core/thermal/bluetooth_print.h"
#include "print/direct_print.h"
#include "print/print_dialog.h"

namespace tovik {

// Problems with the items are thrown, while layout and printer problems come back as text, so a
// caller has to handle both.
std::optional<QString> printLabelItems(Session& session, const LabelItems& items)
{
    // Counts of zero or less drop out before the checks, so a product without a barcode does not
    // stop the job when no copies of it are wanted.
    LabelItems kept;
    for (const LabelItem& item : items)
        if (item.second > 0)
            kept.append(item);
    if (kept.isEmpty())
        throw LabelJobError(QStringLiteral("Nothing to print"));
    for (const LabelItem& item : kept)
        if (item.first.value(QStringLiteral("barcode")).toString().trimmed().isEmpty())
            throw LabelJobError(
                u'"' + isolate(item.first.value(QStringLiteral("name")).toString()) + u'"'
                + QStringLiteral(" has no barcode. Open the product and tap the magic wand to make one."));
    // A code the bars cannot carry (Code 128 takes Latin-1 only) would print a label without
    // bars and look like success.
    for (const LabelItem& item : kept) {
        const QString code = item.first.value(QStringLiteral("barcode")).toString().trimmed();
        if (!encodeBarcode(code).ok())
            throw LabelJobError(u'"' + isolate(item.first.value(QStringLiteral("name")).toString()) + u'"'
                                + QStringLiteral(": the barcode ") + isolate(code)
                                + QStringLiteral(" cannot be printed. Use digits and English letters only."));
    }
    const QByteArray pdf = buildLabels(session, kept);
    const LabelFormat format = labelFormat(session);
    if (pdf.isEmpty())
        return QStringLiteral("Label printer error: the labels could not be laid out");
    const QString mode = session.labelMode();
    QString failure;
    if (mode == QLatin1String("direct")) {
        // Only the label printer's own name: the receipt printer is never used for labels.
        failure = printDirectWindows(session, pdf, format.paper(), session.labelPrinterName());
        if (failure.isEmpty())
            return std::nullopt;
    } else if (mode == QLatin1String("bluetooth")) {
        failure = printBluetoothLabels(session, pdf, session.labelLang() == QLatin1String("tspl"), format.heightMm,
                                       format.widthMm);
        if (failure.isEmpty())
            return std::nullopt;
    }
    // Any mode other than the two above arrives here with no failure, and the dialog is then the
    // normal route, not a fallback.
    const QString keptError = failure.isEmpty() ? QString() : QStringLiteral("Label printer error: ") + failure;
    const QString dialogFailure = showPrintDialog(pdf, QStringLiteral("Labels"), format.paper());
    // The first failure wins, even when the dialog went on to print the labels.
    if (!keptError.isEmpty())
        return keptError;
    if (!dialogFailure.isEmpty())
        return QStringLiteral("Label printer error: ") + dialogFailure;
    return std::nullopt;
}

std::optional<QString> printLabels(Session& session, const Row& product, int copies)
{
    // A count of zero or less ends in the "Nothing to print" error, as the list is then empty.
    return printLabelItems(session, {{product, copies}});
}

} // namespace tovik
