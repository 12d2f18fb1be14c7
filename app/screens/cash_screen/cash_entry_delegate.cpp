/*
 * Paints each cash entry as a rounded card and tells the view how tall a row is. paint() takes the
 * entry's texts, direction and colour from the model's roles, then draws from back to front: card,
 * tinted circle with its arrow, amount, and last the label and subtitle in the width the amount
 * leaves. Arrow pixmaps are kept between paints in a mutable cache, because painting is const.
 */
#include "screens/cash_screen/cash_entry_delegate.h"

#include "root/theme.h"
#include "screens/cash_screen/cash_entry_model.h"
#include "screens/icons/material_icon.h"

#include <QPainter>

namespace tovik {

// The key joins direction, colour and pixel ratio, so "1#16a34a2" is the green incoming arrow at
// ratio 2. A screen with another ratio gets a pixmap of its own rather than a scaled one.
QPixmap CashEntryDelegate::arrow(bool in, const QColor& color, qreal dpr) const
{
    const QString key = QString::number(in) + color.name() + QString::number(dpr);
    auto it = m_icons.find(key);
    if (it == m_icons.end())
        it = m_icons.insert(
            key, materialPixmap(in ? QStringLiteral("south_west") : QStringLiteral("north_east"), color, 22, dpr));
    return *it;
}

QSize CashEntryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // An option that has no width yet falls back to 400.
    return {option.rect.width() > 0 ? option.rect.width() : 400, kRowH};
}

void CashEntryDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ThemeColors& t = currentTheme();
    const bool rtl = option.direction == Qt::RightToLeft;
    const bool in = index.data(CashEntryModel::InRole).toBool();
    const QColor color = index.data(Qt::ForegroundRole).value<QColor>();
    const QString label = index.data(Qt::DisplayRole).toString();
    const QString subtitle = index.data(CashEntryModel::SubtitleRole).toString();
    const QString amount = index.data(CashEntryModel::AmountRole).toString();
    // The painter reads right to left in Urdu, so texts take that base direction; the sides
    // are given as they are seen, which the painter must not mirror a second time.
    const Qt::Alignment start = Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const Qt::Alignment end = Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight);
    const qreal dpr = p->device()->devicePixelRatioF();

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setLayoutDirection(option.direction);
    const QRectF card = QRectF(option.rect).adjusted(2, 3, -2, -3);
    p->setPen(QPen(t.cardOutline, 1));
    p->setBrush(t.card);
    p->drawRoundedRect(card, 14, 14);
    const QRectF inner = card.adjusted(14, 6, -14, -6);

    const qreal bubble = 36;
    // These coordinates are not mirrored by the painter's layout direction, so the side of the
    // circle is chosen by hand.
    const QRectF icon(rtl ? inner.right() - bubble : inner.left(), inner.center().y() - bubble / 2, bubble, bubble);
    QColor tint = color;
    tint.setAlphaF(0.14);
    p->setPen(Qt::NoPen);
    p->setBrush(tint);
    p->drawEllipse(icon);
    // The arrow is requested at size 22, so its top left corner lies 11 before the centre both
    // ways.
    p->drawPixmap(QPointF(icon.center().x() - 11, icon.center().y() - 11), arrow(in, color, dpr));

    QFont af = option.font;
    af.setBold(true);
    // Measured in the same bold font it is drawn with, plus 8 to spare, since this width decides
    // how much room the label and subtitle get.
    const qreal amountW = QFontMetricsF(af).horizontalAdvance(amount) + 8;
    p->setFont(af);
    p->setPen(color);
    p->drawText(inner, end, amount);

    const qreal textStart = bubble + 12;
    // With an amountW of 80, left-to-right text starts 48 after the inner left edge and ends 92
    // before the right one; right-to-left swaps the two insets.
    const QRectF text = inner.adjusted(rtl ? amountW + 12 : textStart, 0, rtl ? -textStart : -(amountW + 12), 0);
    QFont lf = option.font;
    lf.setWeight(QFont::DemiBold);
    p->setFont(lf);
    p->setPen(t.onSurface);
    const QRectF top(text.left(), text.top(), text.width(), text.height() / 2);
    p->drawText(top, start, QFontMetricsF(lf).elidedText(label, Qt::ElideRight, top.width()));
    QFont sf = option.font;
    sf.setPointSizeF(sf.pointSizeF() * 0.9);
    p->setFont(sf);
    p->setPen(t.onSurfaceVariant);
    const QRectF bottom(text.left(), text.top() + text.height() / 2, text.width(), text.height() / 2);
    p->drawText(bottom, start, QFontMetricsF(sf).elidedText(subtitle, Qt::ElideRight, bottom.width()));
    p->restore();
}

} // namespace tovik
