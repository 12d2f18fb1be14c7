/*
 * Draws a sidebar entry and its icon badge, with the highlight driven by one number, m_lit.
 * setSelected moves that number to 0 or 1, either through the animation or at once, and each new
 * value asks for a repaint. paintEvent derives the lit background, the bold text and the dot from
 * it.
 */
#include "screens/home_screen/nav_tile.h"

#include "core/i18n/translate.h"
#include "screens/icons/material_icon.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace tovik {
namespace {

// Linear blend of each channel, alpha included: t = 0 gives a, t = 1 gives b.
QColor mix(const QColor& a, const QColor& b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

} // namespace

// Sizes scale with the box: a width of 34 gives a corner radius of 10.88 and an icon of 19. The
// painter's state is saved and restored, so the caller's pen and brush survive.
void paintIconBadge(QPainter& p, const QRectF& box, const QColor& accent, const QString& icon)
{
    const qreal radius = box.width() * 0.32;
    p.save();
    p.setPen(Qt::NoPen);
    // Soft shadow: a few widening translucent layers below the badge.
    for (int i = 3; i >= 1; --i) {
        QColor c = accent;
        // From the widest layer inwards the alpha is 0.06, 0.09 and 0.18, so the overlapping
        // layers grow denser towards the badge.
        c.setAlphaF(0.45 / (i * 2.5));
        p.setBrush(c);
        p.drawRoundedRect(box.adjusted(-i, -i + 3, i, i + 3), radius + i, radius + i);
    }
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, mix(accent, Qt::white, 0.25));
    g.setColorAt(1, accent);
    p.setBrush(g);
    p.drawRoundedRect(box, radius, radius);
    const int iconSize = qRound(box.width() * 0.55);
    const QPixmap pm = materialPixmap(icon, Qt::white, iconSize, p.device()->devicePixelRatioF());
    p.drawPixmap(QPointF(box.center().x() - iconSize / 2.0, box.center().y() - iconSize / 2.0), pm);
    p.restore();
}

// Takes no focus, so a click leaves the keyboard focus where it was. Object and accessible names
// keep the untranslated label.
NavTile::NavTile(const NavItem& item, QWidget* parent) : QAbstractButton(parent), m_item(item)
{
    setObjectName(QStringLiteral("navTile_") + item.label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setText(tovik::tr(item.label));
    setAccessibleName(item.label);
    m_anim = new QVariantAnimation(this);
    m_anim->setDuration(180);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_lit = v.toReal();
        update();
    });
}

void NavTile::setSelected(bool selected, bool animate)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_anim->stop();
    if (animate && isVisible()) {
        // Starts from the present value, so a change made halfway through an animation turns back
        // without a jump.
        m_anim->setStartValue(m_lit);
        m_anim->setEndValue(selected ? 1.0 : 0.0);
        m_anim->start();
    } else {
        m_lit = selected ? 1 : 0;
        update();
    }
}

void NavTile::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        setText(tovik::tr(m_item.label));
    QAbstractButton::changeEvent(event);
}

void NavTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(8, 3, -8, -3);
    if (m_lit > 0 || underMouse()) {
        // Hovering counts as at least 0.4 lit: the fill alpha is then 16, against 40 for a
        // selected tile.
        const qreal lit = std::max(m_lit, underMouse() ? 0.4 : 0.0);
        p.setPen(QPen(QColor(255, 255, 255, int(255 * 0.24 * lit)), 1));
        p.setBrush(QColor(255, 255, 255, int(255 * 0.16 * lit)));
        p.drawRoundedRect(r, 14, 14);
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal badge = 34;
    const qreal bx = rtl ? r.right() - 8 - badge : r.left() + 8;
    paintIconBadge(p, QRectF(bx, r.center().y() - badge / 2, badge, badge), m_item.accent, m_item.icon);

    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 1.05);
    f.setBold(m_lit > 0.5);
    p.setFont(f);
    p.setPen(Qt::white);
    const qreal textStart = 8 + badge + 12;
    // Leaves 54 beside the badge (8 + 34 + 12) and 24 at the dot's side. A tile 232 wide has r at
    // 216, so 138 remain for the label before it is elided.
    QRectF labelBox = r.adjusted(rtl ? 24 : textStart, 0, rtl ? -textStart : -24, 0);
    p.drawText(labelBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
               p.fontMetrics().elidedText(text(), Qt::ElideRight, int(labelBox.width())));
    if (m_lit > 0) {
        QColor dot = m_item.accent;
        dot.setAlphaF(m_lit);
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        // Keeps the 6 wide dot 12 from the edge on either side, inside the 24 left free by the
        // label.
        const qreal dx = rtl ? r.left() + 12 : r.right() - 18;
        p.drawEllipse(QRectF(dx, r.center().y() - 3, 6, 6));
    }
}

} // namespace tovik
