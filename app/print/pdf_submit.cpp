#include "print/pdf_submit.h"

#include <QBuffer>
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
QString submitToCups(const QString& queue, const QByteArray& pdf, const QString& jobName)
{
    const QByteArray dest = queue.toUtf8();
    const QByteArray title = jobName.toUtf8();
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, dest.constData(), title.constData(), 0, nullptr);
    if (job <= 0)
        return QString::fromUtf8(cupsLastErrorString());
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, dest.constData(), job, title.constData(), CUPS_FORMAT_PDF, 1) !=
            HTTP_STATUS_CONTINUE ||
        cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData(), size_t(pdf.size())) != HTTP_STATUS_CONTINUE) {
        const QString why = QString::fromUtf8(cupsLastErrorString());
        cupsFinishDocument(CUPS_HTTP_DEFAULT, dest.constData());
        cupsCancelJob2(CUPS_HTTP_DEFAULT, dest.constData(), job, 0);
        return why;
    }
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, dest.constData()) != IPP_STATUS_OK)
        return QString::fromUtf8(cupsLastErrorString());
    return {};
}
#endif

} // namespace

QString paintPdf(QPrinter& printer, const QByteArray& pdf)
{
    QByteArray data = pdf;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    if (doc.status() != QPdfDocument::Status::Ready || doc.pageCount() <= 0)
        return QStringLiteral("The document could not be read");
    const QSizeF first = doc.pagePointSize(0);
    printer.setPageLayout(QPageLayout(QPageSize(first, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                      QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
    printer.setFullPage(true);
    QPainter p;
    if (!p.begin(&printer))
        return QStringLiteral("The printer could not be opened");
    for (int i = 0; i < doc.pageCount(); ++i) {
        if (i > 0)
            printer.newPage();
        const QRect target = p.viewport();
        const QSizeF pt = doc.pagePointSize(i);
        const QSize px(target.width(), int(target.width() * pt.height() / pt.width()));
        p.drawImage(QRect(QPoint(0, 0), px), doc.render(i, px));
    }
    return p.end() ? QString() : QStringLiteral("The printer did not take the job");
}

QString submitPdf(const QPrinterInfo& info, const QByteArray& pdf, const QString& jobName, const PaperFormat& format)
{
    Q_UNUSED(format); // the PDF's own page carries the roll width
#ifdef TOVIK_HAVE_CUPS
    return submitToCups(info.printerName(), pdf, jobName);
#else
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(jobName);
    return paintPdf(printer, pdf);
#endif
}

} // namespace tovik
