/*
 * Scales the icon from the resources and draws it through a rounded clip, working in device pixels
 * until the end.
 */
#include "screens/home_screen/app_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace tovik {

QPixmap roundedAppIcon(int size, qreal dpr)
{
    const int px = qRound(size * dpr);
    QPixmap out(px, px);
    out.fill(Qt::transparent);
    const QPixmap src = QPixmap(QStringLiteral(":/assets/images/app_icon.png"))
                            .scaled(px, px, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, px, px), px * 0.26, px * 0.26);
    p.setClipPath(clip);
    p.drawPixmap(0, 0, src);
    p.end();
    // Set last, so the painter above works in plain pixels: size 40 at dpr 2 is an 80 px pixmap.
    out.setDevicePixelRatio(dpr);
    return out;
}

} // namespace tovik
