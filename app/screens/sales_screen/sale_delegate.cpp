/*
 * Draws each sale as a card, working from the outside in: the amount is measured first, the title
 * and subtitle share the width it leaves, and the mark of a twice undone sale then takes its part
 * of the title line only. All content comes from the roles of SaleListModel and the delegate keeps
 * no state between rows. Left and right are worked out by hand from the option's direction, so
 * every new box needs both cases.
 */
#include "screens/sales_screen/sale_delegate.h"

#include "root/theme.h"
#include "screens/sales_screen/sale_list_model.h"

#include <QPainter>

#include <algorithm>

namespace tovik {

// A view that has not been laid out yet passes an empty rectangle; 400 stands in as the width
// then. The height is the same for every row.
QSize SaleDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width() > 0 ? option.rect.width() : 400, kRowH};
}

// titleW is the full width of the title, before any shortening. The title must be drawn after this
// call and inside the returned box, or it would run under the pill.
QRectF SaleDelegate::paintUndoneMark(QPainter* p, const QRectF& line, const QStyleOptionViewItem& option, qreal titleW,
                                     bool rtl)
{
    // An orange pill after the title; where the row is too narrow for its words, only "!"
    // (the words are the row's tooltip).
    QFont mf = option.font;
    mf.setPointSizeF(mf.pointSizeF() * 0.85);
    mf.setWeight(QFont::DemiBold);
    const QFontMetricsF mm(mf);
    const QString words = SaleListModel::undoneTwiceText();
    constexpr qreal pad = 8, gap = 10, minTitle = 120;
    const qreal wordsW = mm.horizontalAdvance(words) + 2 * pad;
    // The words are shown if they fit beside the whole title, or if at least 120 stays for a
    // shortened one. With a 150 wide pill and a title of 200, a line of 300 leaves 140 and keeps
    // the words; a line of 260 leaves 100 and falls back to "!".
    const bool full = titleW + gap + wordsW <= line.width() || line.width() - wordsW - gap >= minTitle;
    const QString shown = full ? words : QStringLiteral("!");
    // Without the words the width equals the height below, which makes the pill a circle.
    const qreal w = full ? wordsW : mm.height() + 4;
    const qreal h = mm.height() + 4;
    const qreal titleRoom = line.width() - w - gap;
    // The pill follows the end of a short title and stops at the edge of the line for a long one.
    // On a line of 300 with a 150 wide pill, a title of 100 puts it at 110, a title of 200 at 150.
    const qreal used = std::min(titleW, titleRoom);
    const qreal x = rtl ? line.right() - used - gap - w : line.left() + used + gap;
    const QRectF pill(x, line.center().y() - h / 2, w, h);
    const QColor orange(0xFFEA580C);
    p->save();
    QColor fill = orange;
    fill.setAlpha(currentTheme().dark ? 70 : 36);
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawRoundedRect(pill, h / 2, h / 2);
    p->setFont(mf);
    p->setPen(currentTheme().dark ? orange.lighter(140) : orange.darker(110));
    p->drawText(pill, Qt::AlignCenter, shown);
    p->restore();
    return QRectF(rtl ? line.right() - titleRoom : line.left(), line.top(), titleRoom, line.height());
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

    // The view uses one painter for all rows, so font, pen and direction set here must be undone
    // by the restore at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setLayoutDirection(option.direction);
    // The insets leave 60 of the 66 pixels to the card and a gap of 6 between neighbours. The
    // inner box is then 44 high, 22 each for title and subtitle.
    const QRectF card = QRectF(option.rect).adjusted(2, 3, -2, -3);
    p->setPen(QPen(hover || current ? t.primary : t.cardOutline, 1));
    p->setBrush(t.card);
    p->drawRoundedRect(card, 14, 14);

    const QRectF inner = card.adjusted(16, 8, -16, -8);
    QFont af = option.font;
    af.setBold(true);
    // Measured in the bold font it is drawn with. An amount 70 wide reserves 78, and with the gap
    // of 12 the texts lose 90 on that side.
    const qreal amountW = QFontMetricsF(af).horizontalAdvance(amount) + 8;
    const QRectF text = inner.adjusted(rtl ? amountW + 12 : 0, 0, rtl ? 0 : -(amountW + 12), 0);
    p->setFont(af);
    // The model's foreground colour is used for voided sales only, here and for the title, so the
    // model has to supply one for them.
    p->setPen(voided ? titleColor.value<QColor>() : t.onSurface);
    p->drawText(inner, end, amount);

    QFont tf = option.font;
    tf.setWeight(QFont::DemiBold);
    tf.setStrikeOut(voided);
    const QFontMetricsF tm(tf);
    QRectF titleBox(text.left(), text.top(), text.width(), text.height() / 2);
    if (index.data(SaleListModel::UndoneTwiceRole).toBool())
        titleBox = paintUndoneMark(p, titleBox, option, tm.horizontalAdvance(title), rtl);
    p->setFont(tf);
    p->setPen(voided ? titleColor.value<QColor>() : t.onSurface);
    // Shortened to the box that is left after the mark, measured in the same font it is drawn
    // with.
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
