#include "screens/sales_screen/sale_delegate.h"

#include "root/theme.h"
#include "screens/sales_screen/sale_list_model.h"

#include <QPainter>

namespace tovik {

QSize SaleDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width() > 0 ? option.rect.width() : 400, kRowH};
}

void SaleDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ThemeColors& t = currentTheme();
    const bool rtl = option.direction == Qt::RightToLeft;
    const bool hover = option.state & QStyle::State_MouseOver;
    const bool current = option.state & QStyle::State_HasFocus;
    const bool voided = index.data(SaleListModel::VoidedRole).toBool();
    const QString title = index.data(Qt::DisplayRole).toString();
    const QString subtitle = index.data(SaleListModel::SubtitleRole).toString();
    const QString amount = index.data(SaleListModel::AmountRole).toString();
    const QVariant titleColor = index.data(Qt::ForegroundRole);
    // The painter reads right to left in Urdu, so texts take that base direction; the sides
    // are given as they are seen, which the painter must not mirror a second time.
    const Qt::Alignment start = Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const Qt::Alignment end = Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight);

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setLayoutDirection(option.direction);
    const QRectF card = QRectF(option.rect).adjusted(2, 3, -2, -3);
    p->setPen(QPen(hover || current ? t.primary : t.cardOutline, 1));
    p->setBrush(t.card);
    p->drawRoundedRect(card, 14, 14);

    const QRectF inner = card.adjusted(16, 8, -16, -8);
    QFont af = option.font;
    af.setBold(true);
    const qreal amountW = QFontMetricsF(af).horizontalAdvance(amount) + 8;
    const QRectF text = inner.adjusted(rtl ? amountW + 12 : 0, 0, rtl ? 0 : -(amountW + 12), 0);
    p->setFont(af);
    p->setPen(voided ? titleColor.value<QColor>() : t.onSurface);
    p->drawText(inner, end, amount);

    QFont tf = option.font;
    tf.setWeight(QFont::DemiBold);
    tf.setStrikeOut(voided);
    const QFontMetricsF tm(tf);
    const QRectF titleBox(text.left(), text.top(), text.width(), text.height() / 2);
    p->setFont(tf);
    p->setPen(voided ? titleColor.value<QColor>() : t.onSurface);
    p->drawText(titleBox, start, tm.elidedText(title, Qt::ElideRight, titleBox.width()));

    QFont sf = option.font;
    sf.setPointSizeF(sf.pointSizeF() * 0.9);
    const QFontMetricsF sm(sf);
    const QRectF subBox(text.left(), text.top() + text.height() / 2, text.width(), text.height() / 2);
    p->setFont(sf);
    p->setPen(t.onSurfaceVariant);
    p->drawText(subBox, start, sm.elidedText(subtitle, Qt::ElideRight, subBox.width()));
    p->restore();
}

} // namespace tovik
