#include "core/labels/label_builder.h"

#include "core/format/number_format.h"
#include "core/labels/barcode_symbol.h"
#include "core/receipt/pdf_media_box.h"
#include "core/receipt/receipt_theme.h"
#include "core/session/session.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

namespace tovik {

namespace {

// Device units per inch while painting: 5 units to one dot of an 8 dots/mm printer, so
// bars placed on whole units land on whole dots.
constexpr int kResolution = 1016;
constexpr double kDotMm = 25.4 / 203.2; // one dot of an 8 dots/mm label printer
constexpr double kNameGapPt = 1.5;

// Bars are laid on whole printer dots where they fit, so a 203 dpi print keeps every bar
// and space exactly as wide as the code says; only a code too long for the label is
// squeezed to the width instead.
void paintBarcode(QPainter& p, const BarcodeSymbol& sym, const QRectF& box, double unitsPerMm, double codePt,
                  double marginMm)
{
    const QFont font = receiptTheme().font(codePt, false);
    const QFontMetricsF fm(font, p.device());
    const double textH = fm.height();
    const double barsH = std::max(box.height() - textH, box.height() * 0.4);
    if (sym.ok()) {
        const int modules = int(sym.modules.size());
        const double boxDots = std::floor(box.width() / unitsPerMm / kDotMm + 1e-6);
        // The label's own white margin counts towards the quiet zones.
        const double marginDots = std::floor(marginMm / kDotMm);
        int perModule = int((boxDots + 2 * marginDots) / (modules + sym.quietLeft + sym.quietRight));
        perModule = std::min(perModule, int(boxDots) / modules);
        if (perModule < 1)
            perModule = int(boxDots) / modules;
        double moduleW = perModule * kDotMm * unitsPerMm;
        if (perModule < 1)
            moduleW = box.width() / modules;
        const double barsW = moduleW * modules;
        // The start snapped to the dot grid (the page edge is dot 0).
        double x0 = box.left() + (box.width() - barsW) / 2;
        if (perModule >= 1) {
            const double dot = kDotMm * unitsPerMm;
            x0 = std::round(x0 / dot) * dot;
        }
        for (int i = 0; i < modules;) {
            if (!sym.modules[i]) {
                ++i;
                continue;
            }
            int run = i;
            while (run < modules && sym.modules[run])
                ++run;
            p.fillRect(QRectF(x0 + i * moduleW, box.top(), (run - i) * moduleW, barsH), Qt::black);
            i = run;
        }
    }
    p.setFont(font);
    p.drawText(QRectF(box.left(), box.top() + barsH, box.width(), box.height() - barsH),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, sym.text);
}

void paintLabel(QPainter& p, const LabelContent& c, const Row& product, const BarcodeSymbol& sym, double k)
{
    const double unitsPerMm = k * LabelFormat::kPtPerMm;
    const LabelFormat& f = c.format;
    const LabelTextSizes sizes = labelTextSizes(f.heightMm);
    const double m = f.marginMm * unitsPerMm;
    QRectF area(m, m, f.widthMm * unitsPerMm - 2 * m, f.heightMm * unitsPerMm - 2 * m);
    p.setPen(Qt::black);
    if (c.showName) {
        const QFont font = receiptTheme().font(sizes.name, true);
        const QFontMetricsF fm(font, p.device());
        const QString name =
            fm.elidedText(product.value(QStringLiteral("name")).toString().simplified(), Qt::ElideRight, area.width());
        p.setFont(font);
        p.drawText(QRectF(area.left(), area.top(), area.width(), fm.height()),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, name);
        area.setTop(area.top() + fm.height() + kNameGapPt * k);
    }
    if (c.showPrice) {
        const QFont font = receiptTheme().font(sizes.price, true);
        const QFontMetricsF fm(font, p.device());
        const QString price = c.currency + QLatin1Char(' ') + money(num0(product.value(QStringLiteral("sale_price"))));
        p.setFont(font);
        p.drawText(QRectF(area.left(), area.bottom() - fm.height(), area.width(), fm.height()),
                   Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine, price);
        area.setBottom(area.bottom() - fm.height());
    }
    if (area.height() > 0)
        paintBarcode(p, sym, area, unitsPerMm, sizes.code, f.marginMm);
}

} // namespace

LabelContent labelContent(const Session& session)
{
    return {labelFormat(session), session.labelShowName(), session.labelShowPrice(), session.currency()};
}

QByteArray buildLabels(const Session& session, const LabelItems& items)
{
    return buildLabels(labelContent(session), items);
}

QByteArray buildLabels(const LabelContent& content, const LabelItems& items)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(kResolution);
    writer.setTitle(QStringLiteral("Labels"));
    writer.setCreator(QStringLiteral("Tovik POS"));
    const LabelFormat& f = content.format;
    // The margins are painted by hand; the writer's page is the whole label.
    writer.setPageLayout(
        QPageLayout(QPageSize(QSizeF(f.widthPt(), f.heightPt()), QPageSize::Point, QString(), QPageSize::ExactMatch),
                    QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
    const double k = kResolution / 72.0;
    QPainter p;
    if (!p.begin(&writer))
        return {};
    bool first = true;
    for (const LabelItem& item : items) {
        const BarcodeSymbol sym = encodeBarcode(item.first.value(QStringLiteral("barcode")).toString());
        for (int i = 0; i < item.second; ++i) {
            if (!first)
                writer.newPage();
            first = false;
            paintLabel(p, content, item.first, sym, k);
        }
    }
    if (!p.end())
        return {};
    buffer.close();
    if (!setPdfPageWidth(out, f.widthPt()))
        qWarning("Label page width left at whole points");
    return out;
}

} // namespace tovik
