/*
 * Renders PDF pages to images at a given resolution and reduces each to one bit per dot with
 * monoFromImage. The result is all or nothing: a failure on page 3 also discards pages 1 and 2, so
 * callers can take an empty list as the sign of failure.
 */
#include "core/thermal/raster_mono.h"

#include "core/thermal/loaded_pdf.h"

#include <cmath>

namespace tovik {

namespace {

// Errors without a text of their own share the general one under default.
QString loadError(QPdfDocument::Error e)
{
    switch (e) {
    case QPdfDocument::Error::None:
        return {};
    case QPdfDocument::Error::InvalidFileFormat:
        return QStringLiteral("The document is not a valid PDF");
    case QPdfDocument::Error::DataNotYetAvailable:
        return QStringLiteral("The document is incomplete");
    case QPdfDocument::Error::IncorrectPassword:
        return QStringLiteral("The document is password protected");
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return QStringLiteral("The document is encrypted");
    default:
        return QStringLiteral("The document could not be read");
    }
}

} // namespace

QList<MonoPage> rasterMono(const QByteArray& pdf, double dpi, QString* error)
{
    auto fail = [error](const QString& msg) {
        if (error)
            *error = msg;
        return QList<MonoPage>{};
    };
    // Refuses zero, negative and NaN, which would give no usable pixel size below.
    if (!(dpi > 0))
        return fail(QStringLiteral("Invalid print resolution"));
    // Must outlive `doc`, which is only a reference into it.
    LoadedPdf loaded(pdf);
    QPdfDocument& doc = loaded.doc();
    if (doc.status() != QPdfDocument::Status::Ready)
        return fail(loadError(doc.error()));
    if (doc.pageCount() <= 0)
        return fail(QStringLiteral("The document has no pages"));

    QList<MonoPage> pages;
    for (int i = 0; i < doc.pageCount(); ++i) {
        const QSizeF pt = doc.pagePointSize(i);
        // Page sizes are in points, 72 to the inch. At 203.2 dpi a page 141.73 pt (50 mm) wide
        // becomes 400 dots.
        const QSize px(int(std::lround(pt.width() * dpi / 72.0)), int(std::lround(pt.height() * dpi / 72.0)));
        // Also catches a side so short that it rounds to zero dots.
        if (px.isEmpty())
            return fail(QStringLiteral("Page %1 has no size").arg(i + 1));
        const QImage img = doc.render(i, px);
        if (img.isNull())
            return fail(QStringLiteral("Page %1 could not be rasterised").arg(i + 1));
        pages.append(monoFromImage(img));
    }
    return pages;
}

} // namespace tovik
