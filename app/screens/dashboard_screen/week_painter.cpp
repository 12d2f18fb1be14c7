#include "screens/dashboard_screen/week_painter.h"

#include "core/format/compact_number.h"
#include "core/format/date_format.h"
#include "core/i18n/translate.h"
#include "core/startup/app_fonts.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

const QColor kBarTop(0xFF818CF8);
const QColor kBarBottom(0xFF4F46E5);
const QColor kProfit(0xFF22C55E);
const QColor kToday(0xFF4F46E5);

QFont labelFont(const QFont& base, double pixelSize, QFont::Weight weight)
{
    // Roboto or Segoe UI only when installed: a missing family would be replaced by whatever
    // the system picks, which may shape Urdu badly. Then the screen's own faces (Naskh for Urdu).
    static const QStringList preferred = [] {
        QStringList out;
        for (const QString& f : {QStringLiteral("Roboto"), QStringLiteral("Segoe UI")})
            if (QFontDatabase::hasFamily(f))
                out << f;
        return out;
    }();
    QFont f = base;
    f.setFamilies(preferred + registerAppFonts());
    f.setPixelSize(int(std::round(pixelSize)));
    f.setWeight(weight);
    return f;
}

// A label laid out left to right, centred on y, aligned by `align` against x; when `room` is
// given, its font shrinks until the label fits (Urdu unit words are long beside the axis).
void label(QPainter& p, const QString& text, double x, double y, Qt::Alignment align, double room = 0)
{
    if (room > 0) {
        QFont f = p.font();
        while (f.pixelSize() > 7 && QFontMetricsF(f).horizontalAdvance(text) > room)
            f.setPixelSize(f.pixelSize() - 1);
        p.setFont(f);
    }
    const QFontMetricsF m(p.font());
    const double w = m.horizontalAdvance(text);
    const double left = align & Qt::AlignRight ? x - w : x - w / 2;
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    p.drawText(QRectF(left - 1, y - m.height() / 2, w + 2, m.height()), text, option);
}

QPainterPath topRounded(const QRectF& r, double radius)
{
    const double rad = std::min({radius, r.width() / 2, r.height()});
    QPainterPath path;
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + rad);
    path.quadTo(r.left(), r.top(), r.left() + rad, r.top());
    path.lineTo(r.right() - rad, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + rad);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    return path;
}

} // namespace

WeekPainter::Scale WeekPainter::scale(double m)
{
    if (!(m > 0) || !std::isfinite(m))
        m = 100;
    const double step = std::pow(10.0, std::floor(std::log10(m)));
    // m / step is a whole number up to binary noise (0.3 / 0.1 = 2.9999999999999996).
    const double ratio = m / step;
    const double rounded = std::round(ratio);
    const double steps = std::abs(ratio - rounded) < 1e-9 ? rounded : std::ceil(ratio);
    return {step, steps * step};
}

WeekPainter::Scale WeekPainter::scale(const QList<WeekDay>& days)
{
    double m = 0;
    for (const WeekDay& d : days)
        m = std::max({m, d.sales, d.profit});
    return scale(m);
}

WeekPainter::Geometry WeekPainter::geometry(const QSizeF& size, int days)
{
    Geometry g;
    g.slot = (size.width() - kLeft) / std::max(days, 1);
    g.barWidth = std::min(0.52 * g.slot, 38.0);
    g.baseline = size.height() - 26;
    g.height = size.height() - 40;
    return g;
}

void WeekPainter::paint(QPainter& p, const QSizeF& size) const
{
    p.setRenderHint(QPainter::Antialiasing);
    const Scale s = scale(m_days);
    const Geometry g = geometry(size, int(m_days.size()));
    const double W = size.width(), H = size.height();

    // Grid and its scale.
    QColor grid = m_grid;
    grid.setAlphaF(grid.alphaF() * 0.6);
    for (int i = 0; i <= 4; ++i) {
        p.setFont(labelFont(m_font, 11, QFont::Normal));
        const double y = g.baseline - g.height * i / 4;
        p.setPen(QPen(grid, 1));
        p.drawLine(QPointF(kLeft, y), QPointF(W, y));
        p.setPen(m_label);
        label(p, isolate(compactNumber(i * s.top / 4)), 38, y, Qt::AlignRight, 37);
    }

    // Bars, growing from the baseline; a day whose returns outweigh its sales has no bar.
    QLinearGradient fill(0, kTop, 0, g.baseline);
    fill.setColorAt(0, kBarTop);
    fill.setColorAt(1, kBarBottom);
    QList<QPointF> points;
    for (int i = 0; i < m_days.size(); ++i) {
        const WeekDay& d = m_days[i];
        const double cx = g.centre(i);
        const double barH = std::max(0.0, d.sales / s.top * g.height * m_t);
        if (barH > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawPath(topRounded(QRectF(cx - g.barWidth / 2, g.baseline - barH, g.barWidth, barH), 8));
        }
        const double profit = std::clamp(d.profit, 0.0, s.top);
        points << QPointF(cx, g.baseline - profit / s.top * g.height * m_t);

        const bool today = i == m_days.size() - 1;
        p.setFont(labelFont(m_font, 11, today ? QFont::ExtraBold : QFont::Normal));
        p.setPen(today ? kToday : m_label);
        label(p, dateFmt(QStringLiteral("E")).format(d.day), cx, H - 8, Qt::AlignHCenter, g.slot - 2);
        if (d.sales > 0 && m_t > 0.95) {
            p.setFont(labelFont(m_font, 10, QFont::DemiBold));
            p.setPen(m_label);
            label(p, isolate(compactNumber(d.sales)), cx, g.baseline - barH - 8, Qt::AlignHCenter, g.slot - 2);
        }
    }

    // Profit: a smooth line through the days, each segment bending at its middle.
    if (points.size() >= 2) {
        QPainterPath line(points.first());
        for (int i = 1; i < points.size(); ++i) {
            const QPointF a = points[i - 1], b = points[i];
            const double mid = (a.x() + b.x()) / 2;
            line.cubicTo(QPointF(mid, a.y()), QPointF(mid, b.y()), b);
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kProfit, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(line);
    }
    p.setPen(Qt::NoPen);
    for (const QPointF& pt : points) {
        p.setBrush(Qt::white);
        p.drawEllipse(pt, 5, 5);
        p.setBrush(kProfit);
        p.drawEllipse(pt, 3.5, 3.5);
    }
}

} // namespace tovik
