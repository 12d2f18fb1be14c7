/*
 * Paints one tile of the "More" grid and keeps its text in the current language. The untranslated
 * label stays in the stored item, so the text can be translated anew at each language change.
 */
#include "screens/home_screen/more_tile.h"

#include "core/i18n/translate.h"
#include "screens/icons/material_icon.h"

#include <QEvent>
#include <QPainter>

namespace tovik {

// The object name uses the untranslated label and so stays the same in each language. Height
// follows width: a tile 200 wide asks for 160.
MoreTile::MoreTile(const NavItem& item, QWidget* parent) : QAbstractButton(parent), m_item(item)
{
    setObjectName(QStringLiteral("moreTile_") + item.label);
    setText(tovik::tr(item.label));
    setCursor(Qt::PointingHandCursor);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void MoreTile::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        setText(tovik::tr(m_item.label));
    QAbstractButton::changeEvent(event);
}

void MoreTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, m_item.accent);
    const QColor a = m_item.accent;
    // Scales each channel to 70 %, so 200 becomes 140; alpha is left opaque.
    g.setColorAt(1, QColor::fromRgbF(a.redF() * 0.7, a.greenF() * 0.7, a.blueF() * 0.7));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, 20, 20);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // drawPixmap does not mirror, so the icon's 16 margin is measured from the right edge in
    // right-to-left layouts, less its width of 34.
    const qreal x = rtl ? r.right() - 16 - 34 : r.left() + 16;
    p.drawPixmap(QPointF(x, r.top() + 16), materialPixmap(m_item.icon, Qt::white, 34, devicePixelRatioF()));
    QFont f = font();
    f.setPixelSize(17);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r.adjusted(16, 0, -16, -14), Qt::AlignBottom | (rtl ? Qt::AlignRight : Qt::AlignLeft), text());
}

} // namespace tovik
