/*
 * Delivers a PDF to a printer by one of two routes picked at compile time. With CUPS the bytes are
 * streamed into a new job; otherwise each page is rendered to an image and painted through
 * QPrinter. Both routes take the paper size from the first page of the document. Failures travel
 * as text and success as an empty string, except that an unreadable PDF shows up as an empty page
 * size.
 */
#include "print/pdf_submit.h"

#include "core/thermal/loaded_pdf.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QPrinterInfo>

#ifdef TOVIK_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace tovik {

namespace {

#ifdef TOVIK_HAVE_CUPS
// The calls have to run in this order: create the job, start its document, write the bytes, finish
// the document. The options are copied into the request at creation, so they are freed right after
// it.
QString submitToCups(const QString& queue, const QByteArray& pdf, const QString& jobName, const QSizeF& pagePt,
                     int copies)
{
    const QByteArray dest = queue.toUtf8();
    const QByteArray title = jobName.toUtf8();
    // The roll is as long as the receipt: ask for that paper, not the queue's default sheet.
    cups_option_t* options = nullptr;
    // cupsAddOption may move the array and answers the new length, so both the pointer and the
    // count are carried from call to call.
    int count = 0;
    if (!pagePt.isEmpty()) {
        // A page of 226.77 by 600 points gives "Custom.226.77x600.00"; without a unit CUPS reads
        // the numbers as points.
        const QByteArray media =
            "Custom." + QByteArray::number(pagePt.width(), 'f', 2) + 'x' + QByteArray::number(pagePt.height(), 'f', 2);
        count = cupsAddOption("media", media.constData(), count, &options);
    }
    if (copies > 1)
        count = cupsAddOption("copies", QByteArray::number(copies).constData(), count, &options);
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, dest.constData(), title.constData(), count, options);
    cupsFreeOptions(count, options);
    if (job <= 0)
        return QString::fromUtf8(cupsLastErrorString());
    // The last argument marks this as the job's only document, so printing need not wait for
    // another.
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, dest.constData(), job, title.constData(), CUPS_FORMAT_PDF, 1)
            != HTTP_STATUS_CONTINUE
        || cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData(), size_t(pdf.size())) != HTTP_STATUS_CONTINUE) {
        // The reason is read before the clean-up, because the next CUPS calls replace the last
        // error.
        const QString why = QString::fromUtf8(cupsLastErrorString());
        cupsFinishDocument(CUPS_HTTP_DEFAULT, dest.constData());
        // Without the cancel, the job created above could stay in the queue with a missing or
        // partial document.
        cupsCancelJob2(CUPS_HTTP_DEFAULT, dest.constData(), job, 0);
        return why;
    }
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, dest.constData()) != IPP_STATUS_OK)
        return QString::fromUtf8(cupsLastErrorString());
    return {};
}
#endif

} // namespace

QSizeF pdfFirstPageSize(const QByteArray& pdf, QString* title)
{
    LoadedPdf loaded(pdf);
    QPdfDocument& doc = loaded.doc();
    if (!loaded.ready())
        return {};
    // The title is written only when the PDF loads; otherwise the caller's string keeps its value.
    if (title)
        *title = doc.metaData(QPdfDocument::MetaDataField::Title).toString();
    return doc.pagePointSize(0);
}

QString paintPdf(QPrinter& printer, const QByteArray& pdf)
{
    LoadedPdf loaded(pdf);
    QPdfDocument& doc = loaded.doc();
    if (!loaded.ready())
        return QStringLiteral("The document could not be read");
    const QSizeF first = doc.pagePointSize(0);
    // The layout has to be set before the painter opens, or the first page would keep the old
    // size. No margins and full page put the origin at the corner of the paper.
    printer.setPageLayout(QPageLayout(QPageSize(first, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                      QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
    printer.setFullPage(true);
    QPainter p;
    if (!p.begin(&printer))
        return QStringLiteral("The printer could not be opened");
    // Two pages in three copies, on a printer that cannot repeat them, make 3 rounds and 6 turns
    // of the loop. The remainder then picks pages 0, 1, 0, 1, 0, 1, so the copies come out
    // collated.
    const int rounds = printer.supportsMultipleCopies() ? 1 : qMax(1, printer.copyCount());
    for (int i = 0; i < doc.pageCount() * rounds; ++i) {
        // The painter opens on the first page, so a new one is asked for only between pages and no
        // blank sheet follows the last.
        if (i > 0)
            printer.newPage();
        const QRect target = p.viewport();
        const int page = i % doc.pageCount();
        const QSizeF pt = doc.pagePointSize(page);
        // The width fills the paper and the height follows the page's own ratio: 200 by 400 points
        // on 1600 pixels of width gives 1600 by 3200.
        const QSize px(target.width(), int(target.width() * pt.height() / pt.width()));
        p.drawImage(QRect(QPoint(0, 0), px), doc.render(page, px));
    }
    return p.end() ? QString() : QStringLiteral("The printer did not take the job");
}

QString submitPdf(const QPrinterInfo& info, const QByteArray& pdf, const QString& jobName, const PaperFormat& format,
                  int copies)
{
    Q_UNUSED(format); // the PDF's own page carries the roll width
    QString title;
    const QSizeF page = pdfFirstPageSize(pdf, &title);
    if (page.isEmpty())
        return QStringLiteral("The document could not be read");
    const QString name = jobName.isEmpty() ? (title.isEmpty() ? QStringLiteral("Tovik POS") : title) : jobName;
#ifdef TOVIK_HAVE_CUPS
    return submitToCups(info.printerName(), pdf, name, page, copies);
#else
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(name);
    // Set before painting, as paintPdf reads the count back to decide how many rounds it makes.
    printer.setCopyCount(copies);
    return paintPdf(printer, pdf);
#endif
}

} // namespace tovik
