/*
 * Collects lines, rows, gaps and dividers and turns them into a single PDF page just tall enough
 * for them. Nothing is measured while blocks are added; toPdf first sums the block heights, sizes
 * the page from that sum, and then paints the blocks at running offsets. Measuring and painting
 * share the same fonts, flags, column widths and device, so a change to one side must be made to
 * the other or blocks overlap. Block sizes are kept in points and multiplied by k, the device
 * units per point.
 */
#include "core/receipt/receipt_layout.h"

#include "core/receipt/pdf_media_box.h"
#include "core/receipt/receipt_theme.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>
#include <utility>

namespace tovik {

namespace {

constexpr double kRowGap = 4;          // points between a row's label and value
constexpr double kDividerPad = 2;      // points above and below a divider
constexpr int kResolution = 1200;      // device units per inch while painting
constexpr double kLabelShareMax = 0.6; // of the line, for a label that meets a long value

QFont fontFor(ReceiptStyle s)
{
    switch (s) {
    case ReceiptStyle::Header:
        return receiptTheme().font(13, true);
    case ReceiptStyle::Strong:
        return receiptTheme().font(9, true);
    case ReceiptStyle::Normal:
        break;
    }
    return receiptTheme().font(8, false);
}

int textFlags(const ReceiptPiece& p, Qt::Alignment fallback, double width = 0, QPaintDevice* dev = nullptr)
{
    // Top alignment matters as texts are drawn into cells of practically endless height; any other
    // vertical alignment would push them off the page.
    int f = Qt::TextWordWrap | int(p.center ? Qt::AlignHCenter : fallback) | Qt::AlignTop;
    if (p.rtl)
        f |= Qt::TextForceRightToLeft;
    // A word wider than its cell (a long code or name) breaks inside rather than run over
    // the label beside it.
    if (width > 0) {
        const QFontMetricsF fm(fontFor(p.style), dev);
        for (const QString& word : p.text.split(u' ', Qt::SkipEmptyParts))
            if (fm.horizontalAdvance(word) > width) {
                // The switch applies to the whole piece, so its shorter words may then be split
                // too.
                f = (f & ~Qt::TextWordWrap) | Qt::TextWrapAnywhere;
                break;
            }
    }
    return f;
}

// Size of the picture on the page: its own size, shrunk to fit the width without distortion.
QSizeF imageSize(const _TextImage& img, double width)
{
    // A picture 300 wide and 30 high in a width of 200 becomes 200 by 20. The second test keeps a
    // zero width out of the division.
    const double w = img.width;
    if (w <= width || w <= 0)
        return {w, img.height};
    return {width, img.height * width / w};
}

double pieceHeight(const ReceiptPiece& p, double width, QPaintDevice* dev, double k)
{
    if (p.image)
        return imageSize(*p.image, width / k).height() * k;
    // An empty text still holds one line's height, so a blank value or footer keeps its place.
    if (p.text.isEmpty())
        return QFontMetricsF(fontFor(p.style), dev).height();
    const QFontMetricsF fm(fontFor(p.style), dev);
    return fm.boundingRect(QRectF(0, 0, width, 1e9), textFlags(p, Qt::AlignLeft, width, dev), p.text).height();
}

double pieceWidth(const ReceiptPiece& p, double maxWidth, QPaintDevice* dev, double k)
{
    if (p.image)
        return qMin(imageSize(*p.image, maxWidth / k).width() * k, maxWidth);
    const QFontMetricsF fm(fontFor(p.style), dev);
    // The width on one line, rounded up with a spare unit so that the text does not wrap in a cell
    // cut to this measure.
    return qMin(std::ceil(fm.horizontalAdvance(p.text)) + 1, maxWidth);
}

void paintPiece(QPainter& p, const ReceiptPiece& piece, const QRectF& cell, Qt::Alignment fallback, double k)
{
    if (piece.image) {
        const QSizeF s = imageSize(*piece.image, cell.width() / k) * k;
        // Pictures ignore the fallback alignment: they are either centred or set to the right,
        // even in a label's cell.
        double x = cell.left();
        if (piece.center)
            x += (cell.width() - s.width()) / 2;
        else
            x = cell.right() - s.width(); // right-to-left text sits against the right edge
        p.drawImage(QRectF(QPointF(x, cell.top()), s), QImage::fromData(piece.image->image, "PNG"));
        return;
    }
    p.setFont(fontFor(piece.style));
    p.drawText(cell, textFlags(piece, fallback, cell.width(), p.device()), piece.text);
}

// A row's label keeps every letter: it takes its own width (up to the whole line less the
// gap and a narrow value column) and the value wraps in what is left.
std::pair<double, double> rowWidths(const ReceiptPiece& label, const ReceiptPiece& value, double w, QPaintDevice* dev,
                                    double k)
{
    const double gap = kRowGap * k;
    const double valueNeeds = pieceWidth(value, w, dev, k);
    const double labelNeeds = pieceWidth(label, w, dev, k);
    // With 210 to share and a gap of 4, a label of 50 and a value of 40 fit: the value keeps 40
    // and the label cell gets the other 166.
    if (labelNeeds + gap + valueNeeds <= w)
        return {w - gap - valueNeeds, valueNeeds};
    // A label of 150 and a value of 100 do not fit in 210: the label is held to 126, the value
    // gets 80, and both wrap. A label of 30 keeps its 30 and leaves 176.
    const double lw = qMin(labelNeeds, w * kLabelShareMax);
    return {lw, qMax(0.0, w - gap - lw)};
}

} // namespace

void ReceiptLayout::line(const ReceiptPiece& piece) { m_blocks.append({Kind::Line, piece, {}, 0}); }
void ReceiptLayout::row(const ReceiptPiece& label, const ReceiptPiece& value)
{
    m_blocks.append({Kind::Row, label, value, 0});
}
void ReceiptLayout::space(double pt) { m_blocks.append({Kind::Space, {}, {}, pt}); }
void ReceiptLayout::divider(double thicknessPt) { m_blocks.append({Kind::Divider, {}, {}, thicknessPt}); }

double ReceiptLayout::blockHeight(const Block& b, QPaintDevice* dev, double k) const
{
    const double w = m_width * k;
    switch (b.kind) {
    case Kind::Line:
        return pieceHeight(b.a, w, dev, k);
    case Kind::Space:
        return b.pt * k;
    case Kind::Divider:
        // A 0.5 point divider takes 4.5 points of height, and paintBlock starts the bar below the
        // upper padding.
        return (b.pt + 2 * kDividerPad) * k;
    case Kind::Row: {
        const auto [lw, vw] = rowWidths(b.a, b.b, w, dev, k);
        // The taller side sets the height, so the next block clears a value that wraps over
        // several lines.
        return qMax(pieceHeight(b.a, lw, dev, k), pieceHeight(b.b, vw, dev, k));
    }
    }
    return 0;
}

void ReceiptLayout::paintBlock(QPainter& p, const Block& b, double y, double k) const
{
    const double w = m_width * k;
    switch (b.kind) {
    case Kind::Line:
        // The cell has no real lower limit; the height reserved by blockHeight is what keeps the
        // next block clear.
        paintPiece(p, b.a, QRectF(0, y, w, 1e9), Qt::AlignLeft, k);
        break;
    case Kind::Space:
        break;
    case Kind::Divider:
        p.fillRect(QRectF(0, y + kDividerPad * k, w, b.pt * k), Qt::black);
        break;
    case Kind::Row: {
        const auto [lw, vw] = rowWidths(b.a, b.b, w, p.device(), k);
        paintPiece(p, b.a, QRectF(0, y, lw, 1e9), Qt::AlignLeft, k);
        paintPiece(p, b.b, QRectF(w - vw, y, vw, 1e9), Qt::AlignRight, k);
        break;
    }
    }
}

QByteArray ReceiptLayout::toPdf(double pageWidthPt, double marginPt, const QString& title) const
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // Set before any measuring, since font metrics taken on the writer depend on its resolution.
    writer.setResolution(kResolution);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Tovik POS"));
    const double k = kResolution / 72.0;

    QList<double> heights;
    double total = 0;
    for (const Block& b : m_blocks) {
        heights << blockHeight(b, &writer, k);
        total += heights.last();
    }
    // Rounded up so the last block is not cut: 300.2 points of content with margins of 8 make a
    // page 317 high. The layout must be set before the painter begins, as it shapes the first
    // page.
    const QSizeF page(pageWidthPt, std::ceil(total / k) + 2 * marginPt);
    writer.setPageLayout(QPageLayout(QPageSize(page, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF(marginPt, marginPt, marginPt, marginPt),
                                     QPageLayout::Point));
    QPainter p;
    if (!p.begin(&writer))
        return {};
    p.setPen(Qt::black);
    double y = 0;
    for (qsizetype i = 0; i < m_blocks.size(); ++i) {
        paintBlock(p, m_blocks[i], y, k);
        y += heights[i];
    }
    // Ending the painter completes the PDF, which has to be whole before its page width is
    // rewritten below.
    if (!p.end())
        return {};
    buffer.close();
    // A failed rewrite only logs a warning; the PDF is still returned.
    if (!setPdfPageWidth(out, pageWidthPt))
        qWarning("Receipt page width left at whole points");
    return out;
}

} // namespace tovik
