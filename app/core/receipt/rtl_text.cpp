/*
 * Draws right-to-left texts into PNG pictures and keeps them in a process-wide cache.
 * _prepareRtl() picks the texts that contain Arabic script and are not cached yet, drawRtl() lays
 * out and paints them, and _rtlKey() builds the key under which they are stored. A lookup succeeds
 * only with the same size, weight, width and text.
 */
#include "core/receipt/rtl_text.h"

#include "core/receipt/receipt_theme.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTextLayout>

#include <cmath>

namespace tovik {

namespace {

constexpr double kScale = 4; // pixels per point in the pictures

_TextImage drawRtl(const QString& text, bool bold, double width, double size)
{
    const ReceiptTheme& theme = receiptTheme();
    QFont font = theme.font(size, bold);
    // Pixel size replaces the point size, so the result does not depend on a device's resolution:
    // 8 pt becomes 32 pixels.
    font.setPixelSize(int(std::lround(kScale * size)));

    QImage metricsDevice(1, 1, QImage::Format_ARGB32_Premultiplied);
    QTextLayout layout(text, font, &metricsDevice);
    QTextOption opt(Qt::AlignRight);
    opt.setTextDirection(Qt::RightToLeft);
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    const double maxWidth = kScale * width;
    double y = 0;
    QRectF used;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(maxWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
        // The union of the lines' natural rectangles is the area really covered, which can be much
        // narrower than the allowed width.
        used |= line.naturalTextRect();
    }
    layout.endLayout();

    const int w = int(std::ceil(used.width())) + 2;
    const int h = int(std::ceil(y)) + 2;
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(Qt::black);
        // Right alignment leaves empty space on the left, which this offset removes: with an 800
        // pixel line and 300 pixels of text, used.left() is 500, and drawing at -499 puts the text
        // at pixel 1, inside the border. The enclosing block ends the painter before the image is
        // saved.
        layout.draw(&p, QPointF(1 - used.left(), 1));
    }
    _TextImage out;
    QBuffer buf(&out.image);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    out.width = w / kScale;
    out.height = h / kScale;
    return out;
}

} // namespace

const QRegularExpression& _rtlChars()
{
    static const QRegularExpression re(
        QStringLiteral("[\\x{0600}-\\x{06FF}\\x{0750}-\\x{077F}\\x{FB50}-\\x{FDFF}\\x{FE70}-\\x{FEFF}]"));
    return re;
}

bool needsRtlImage(const QString& text) { return _rtlChars().match(text).hasMatch(); }

QString _rtlKey(double size, bool bold, double width, const QString& text)
{
    // The text comes last, so a '|' inside it cannot be confused with the separators before it.
    return QString::number(size) + u'|' + (bold ? QStringLiteral("true") : QStringLiteral("false")) + u'|'
           + QString::number(width) + u'|' + text;
}

QHash<QString, _TextImage>& _rtlImages()
{
    // An insert may rehash, so references to entries must not be kept across _prepareRtl().
    static QHash<QString, _TextImage> cache;
    return cache;
}

void _prepareRtl(const QStringList& texts, bool bold, double width, double size)
{
    // Catches duplicates within one call, which the cache cannot do because it is filled only
    // after this loop.
    QSet<QString> seen;
    QStringList todo;
    for (const QString& t : texts) {
        if (!needsRtlImage(t) || seen.contains(t) || _rtlImages().contains(_rtlKey(size, bold, width, t)))
            continue;
        seen.insert(t);
        todo << t;
    }
    if (todo.isEmpty())
        return;
    _loadTextFonts();
    for (const QString& t : todo)
        _rtlImages().insert(_rtlKey(size, bold, width, t), drawRtl(t, bold, width, size));
}

} // namespace tovik
