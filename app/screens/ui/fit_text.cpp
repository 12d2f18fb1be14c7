/*
 * Paints a single line in a font scaled down to the widget's current width, measured afresh at
 * each paint.
 */
#include "screens/ui/fit_text.h"

#include <QPainter>

namespace tovik {

FitText::FitText(const QString& text, QWidget* parent) : QWidget(parent), m_text(text)
{
    // The width hint is ignored, so the layout may make the widget narrower than its text, which
    // is when shrinking applies.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void FitText::setColor(const std::optional<QColor>& color)
{
    m_color = color;
    update();
}

QFont FitText::fittedFont() const
{
    QFont f = font();
    const int natural = QFontMetrics(f).horizontalAdvance(m_text);
    if (natural <= width() || natural <= 0 || width() <= 0)
        return f;
    // Text 200 wide in a width of 150 gives 0.75, so a 16 pixel font becomes 12. Results are
    // rounded down but not below 1.
    const qreal scale = qreal(width()) / natural;
    // A font set in points reports a pixel size of -1 and is scaled by points instead.
    if (f.pixelSize() > 0)
        f.setPixelSize(qMax(1, int(f.pixelSize() * scale)));
    else
        f.setPointSizeF(qMax(1.0, f.pointSizeF() * scale));
    return f;
}

QSize FitText::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(m_text), fm.height()};
}

QSize FitText::minimumSizeHint() const { return {0, QFontMetrics(font()).height()}; }

void FitText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(fittedFont());
    p.setPen(m_color.value_or(palette().color(QPalette::WindowText)));
    const Qt::Alignment h = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    p.drawText(rect(), int(h | Qt::AlignVCenter | Qt::TextSingleLine), m_text);
}

void FitText::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

} // namespace tovik
