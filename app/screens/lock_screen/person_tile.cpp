/*
 * Paints a fixed-size button by hand: a rounded panel, a round avatar and two lines of text.
 * Hover, pressed and focus state only change the panel's fill and outline. An icon name does two
 * jobs, as it replaces the letter in the avatar and marks the name as a text to translate.
 */
#include "screens/lock_screen/person_tile.h"

#include "core/i18n/translate.h"
#include "screens/icons/material_icon.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace tovik {

PersonTile::PersonTile(const QString& name, const QString& subtitle, const QColor& avatar, const QString& icon,
                       QWidget* parent)
    : QAbstractButton(parent), m_name(name), m_subtitle(subtitle), m_avatar(avatar), m_icon(icon)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(name);
    setFixedSize(sizeHint());
}

void PersonTile::changeEvent(QEvent* event)
{
    // Texts are translated while painting and the size is fixed, so a repaint is enough.
    if (event->type() == QEvent::LanguageChange)
        update();
    QAbstractButton::changeEvent(event);
}

void PersonTile::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PersonTile::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PersonTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn one pixel inside the widget, because half of the pen's width falls outside the path.
    // The 2 pixel focus outline would otherwise be cut at the edges.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(QColor(255, 255, 255, hasFocus() ? 140 : 40), hasFocus() ? 2 : 1));
    p.setBrush(QColor(255, 255, 255, m_hover || isDown() ? 46 : 26));
    p.drawRoundedRect(r, 18, 18);

    // With a width of 150 the centre is at 75, so the circle runs from 45 to 105 across and from
    // 18 to 78 down.
    const QRectF circle(r.center().x() - 30, 18, 60, 60);
    p.setPen(Qt::NoPen);
    p.setBrush(m_avatar);
    p.drawEllipse(circle);
    if (!m_icon.isEmpty()) {
        // Taking 14 off each side of the 60 pixel circle leaves 32, the size asked of the pixmap.
        // The device pixel ratio is passed along for sharp icons on dense screens.
        p.drawPixmap(circle.adjusted(14, 14, -14, -14).toRect(),
                     materialPixmap(m_icon, Qt::white, 32, devicePixelRatioF()));
    } else {
        QFont f = font();
        f.setPointSize(20);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(circle, Qt::AlignCenter, m_name.left(1).toUpper());
    }

    QFont nameFont = font();
    nameFont.setBold(true);
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.1);
    p.setFont(nameFont);
    p.setPen(Qt::white);
    // Only the owner's tile carries a fixed text; a person's name is never translated.
    const QString shownName = m_icon.isEmpty() ? m_name : tovik::tr(m_name);
    const QRectF nameRect(r.left() + 10, 86, r.width() - 20, 26);
    // A Latin name stays left to right in Urdu, so its ellipsis comes at its end.
    const int direction = shownName.isRightToLeft() ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;
    // Elided with the metrics of the bold font that draws it; those of the normal font would allow
    // too much text. The room is 128 pixels: 148 for the panel less 10 on each side.
    p.drawText(nameRect, Qt::AlignCenter | direction,
               QFontMetrics(nameFont).elidedText(shownName, Qt::ElideRight, int(nameRect.width())));
    QFont small = font();
    p.setFont(small);
    p.setPen(QColor(255, 255, 255, 190));
    const QRectF subRect(r.left() + 10, 114, r.width() - 20, 24);
    p.drawText(subRect, Qt::AlignCenter,
               QFontMetrics(small).elidedText(tovik::tr(m_subtitle), Qt::ElideRight, int(subRect.width())));
}

} // namespace tovik
