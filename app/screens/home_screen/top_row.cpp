/*
 * Draws one ranked row: the name and value on top, and below them a bar that grows to the value's
 * share of the largest. The constructor fixes the colour and the final fraction; the animation
 * started by showEvent() then moves m_shown towards it and repaints at each step.
 */
#include "screens/home_screen/top_row.h"

#include "root/theme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace tovik {

TopRow::TopRow(int position, const QString& name, double value, double largest, const QString& valueText,
               QWidget* parent)
    : QWidget(parent), m_name(name), m_valueText(valueText)
{
    static const QRgb palette[] = {0xFF6366F1, 0xFF22C55E, 0xFFF97316, 0xFFEC4899, 0xFF14B8A6, 0xFFA855F7};
    // The second modulo keeps the index within 0 to 5 for negative positions too: 7 gives 1, and
    // -1 gives 5.
    m_color = QColor::fromRgba(palette[((position % 6) + 6) % 6]);
    // A largest value of zero or less gives an empty bar instead of a division by zero. 50 out of
    // 200 gives 0.25, and the clamp keeps the bar inside its track.
    m_fraction = largest > 0 ? std::clamp(value / largest, 0.0, 1.0) : 0.0;
    setMinimumHeight(40);
    m_grow = new QVariantAnimation(this);
    m_grow->setDuration(kGrowMs);
    m_grow->setEasingCurve(QEasingCurve::OutCubic);
    m_grow->setStartValue(0.0);
    m_grow->setEndValue(m_fraction);
    connect(m_grow, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_shown = v.toDouble();
        update();
    });
}

void TopRow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A bar that has already grown isn't replayed when the row is hidden and shown again.
    if (m_grow->state() == QAbstractAnimation::Stopped && m_shown == 0)
        m_grow->start();
}

void TopRow::paintEvent(QPaintEvent*)
{
    const ThemeColors& t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QFont vf = font();
    vf.setPixelSize(13);
    vf.setBold(true);
    const qreal valueW = QFontMetricsF(vf).horizontalAdvance(m_valueText) + 8;
    QFont nf = font();
    nf.setWeight(QFont::DemiBold);
    p.setFont(nf);
    p.setPen(t.onSurface);
    // At a height of 40 the text has the top 26 pixels and the track runs from 30 to 38.
    const QRectF line(0, 0, width(), height() - 14);
    const QRectF nameBox = line.adjusted(rtl ? valueW : 0, 0, rtl ? 0 : -valueW, 0);
    // Absolute: the painter would otherwise mirror the alignment a second time.
    p.drawText(nameBox, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
               QFontMetricsF(nf).elidedText(m_name, Qt::ElideRight, nameBox.width()));
    p.setFont(vf);
    p.setPen(m_color);
    p.drawText(line, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight), m_valueText);
    const QRectF track(0, height() - 10, width(), 8);
    QColor tint = m_color;
    tint.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(track, 4, 4);
    if (m_shown > 0) {
        const qreal w = track.width() * m_shown;
        p.setBrush(m_color);
        // In a right-to-left layout the right edge stays put and the bar grows leftwards.
        p.drawRoundedRect(QRectF(rtl ? track.right() - w : track.left(), track.top(), w, 8), 4, 4);
    }
}

} // namespace tovik
