/*
 * A timer advances an angle and asks for a repaint, and painting draws the arc from that angle;
 * the show and hide events start and stop the timer.
 */
#include "screens/ui/spinner.h"

#include "root/theme.h"

#include <QPainter>

namespace tovik {

Spinner::Spinner(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("spinner"));
    setFixedSize(sizeHint());
    m_tick.setInterval(16);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        // 45 ticks of 8 degrees make one turn, about 720 ms.
        m_angle = (m_angle + 8) % 360;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(currentTheme().primary, 4, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise, so the minus sign turns it
    // clockwise.
    p.drawArc(r, -m_angle * 16, 270 * 16);
}

void Spinner::showEvent(QShowEvent*) { m_tick.start(); }

void Spinner::hideEvent(QHideEvent*) { m_tick.stop(); }

} // namespace tovik
