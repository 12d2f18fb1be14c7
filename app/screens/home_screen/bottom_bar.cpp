/*
 * Draws the bottom navigation and turns taps into chosen(index). Painting and hit testing both
 * take their cells from destinationRect, so what is seen and what is tapped agree, in
 * right-to-left layouts too. An index past the items stands for the More entry, with its own icon,
 * label and accent. A tap just reports; the highlight moves when setSelected is called.
 */
#include "screens/home_screen/bottom_bar.h"

#include "core/i18n/language.h"
#include "core/i18n/translate.h"
#include "root/theme.h"
#include "screens/icons/material_icon.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tovik {

BottomBar::BottomBar(const QList<NavItem>& items, QWidget* parent) : QWidget(parent), m_items(items)
{
    setObjectName(QStringLiteral("bottomBar"));
    setFixedHeight(68);
    setCursor(Qt::PointingHandCursor);
}

void BottomBar::setSelected(int index)
{
    m_selected = index;
    update();
}

QString BottomBar::labelAt(int index) const
{
    if (index >= m_items.size())
        return tovik::tr(QStringLiteral("More"));
    const QString& label = m_items[index].label;
    return isUrdu() ? trUr(label) : label;
}

QRect BottomBar::destinationRect(int index) const
{
    const int n = count();
    const int w = width() / n;
    // Right to left, index 0 sits at the right: with 5 destinations on a width of 360, w is 72 and
    // index 0 starts at 4 * 72 = 288.
    const int visual = layoutDirection() == Qt::RightToLeft ? n - 1 - index : index;
    return QRect(visual * w, 0, w, height());
}

void BottomBar::paintEvent(QPaintEvent*)
{
    const ThemeColors& t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath bg;
    const QRectF r = rect();
    bg.moveTo(r.bottomLeft());
    bg.lineTo(r.left(), r.top() + 24);
    // Angles run counter-clockwise from three o'clock, so -90 from 180 goes clockwise from the
    // left side to the top; the 48 box gives a radius of 24.
    bg.arcTo(QRectF(r.left(), r.top(), 48, 48), 180, -90);
    bg.lineTo(r.right() - 24, r.top());
    bg.arcTo(QRectF(r.right() - 48, r.top(), 48, 48), 90, -90);
    bg.lineTo(r.bottomRight());
    bg.closeSubpath();
    p.setPen(QPen(t.cardOutline, 1));
    p.setBrush(t.card);
    p.drawPath(bg);

    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.82);
    for (int i = 0; i < count(); ++i) {
        const bool more = i >= m_items.size();
        const QColor accent = more ? QColor(0xFF6366F1) : m_items[i].accent;
        const QString icon = more ? QStringLiteral("apps") : m_items[i].icon;
        const bool sel = i == m_selected;
        const QRect d = destinationRect(i);
        const QRectF pill(d.center().x() - 28, 8, 56, 30);
        if (sel) {
            QColor tint = accent;
            tint.setAlphaF(0.16);
            p.setPen(Qt::NoPen);
            p.setBrush(tint);
            p.drawRoundedRect(pill, 15, 15);
        }
        const QColor iconColor = sel ? accent : t.onSurfaceVariant;
        p.drawPixmap(QPointF(pill.center().x() - 12, pill.center().y() - 12),
                     materialPixmap(icon, iconColor, 24, devicePixelRatioF()));
        // A new copy for each label, so bold does not carry over to the next one.
        QFont f = small;
        f.setBold(sel);
        p.setFont(f);
        p.setPen(sel ? t.onSurface : t.onSurfaceVariant);
        const QRect textBox(d.left() + 2, 40, d.width() - 4, 24);
        // Measured with the painter's current font, so a bold label is cut by its bold width.
        p.drawText(textBox, Qt::AlignHCenter | Qt::AlignTop,
                   p.fontMetrics().elidedText(labelAt(i), Qt::ElideRight, textBox.width()));
    }
}

void BottomBar::mouseReleaseEvent(QMouseEvent* event)
{
    // The point of release decides, not the press; outside the cells nothing is sent.
    for (int i = 0; i < count(); ++i) {
        if (destinationRect(i).contains(event->position().toPoint())) {
            emit chosen(i);
            return;
        }
    }
}

} // namespace tovik
