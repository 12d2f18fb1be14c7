/*
 * Paints catalogue products as grid tiles or list rows, with the shared rules for low stock, pill
 * text and avatar letter. For each item, paint() takes the row map from the model, has texts()
 * compose the strings for the current mode, and places them by index. The setters for mode, tile
 * width, currency and cost only store values, so the view has to be laid out or repainted for a
 * change to show. Positions are mirrored by hand for right-to-left layouts.
 */
#include "screens/products_screen/product_tile_delegate.h"

#include "core/db/db_util.h"
#include "core/format/avatar_color.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "root/theme.h"
#include "screens/products_screen/product_rows_model.h"

#include <QPainter>
#include <QPainterPath>

namespace tovik {
namespace {

const QColor kLow(0xFFDC2626);
const QColor kOk(0xFF16A34A);

QString barcodeOf(const QVariantMap& row)
{
    // A barcode made up of spaces counts as none.
    const QString code = row.value(QStringLiteral("barcode")).toString().trimmed();
    return code.isEmpty() ? tovik::tr(QStringLiteral("no barcode")) : isolate(code);
}

void paintAvatar(QPainter* p, const QRectF& box, const QString& name)
{
    const QColor color = colorFor(name);
    QColor tint = color;
    tint.setAlphaF(0.16);
    p->setPen(Qt::NoPen);
    p->setBrush(tint);
    p->drawEllipse(box);
    QFont f = p->font();
    f.setBold(true);
    // Sizes the letter from the circle: a 34 pixel avatar gives 15 and a 38 pixel one gives 17.
    f.setPixelSize(int(box.height() * 0.45));
    p->setFont(f);
    p->setPen(color);
    p->drawText(box, Qt::AlignCenter, avatarLetter(name));
}

// The pill at `anchor` (its start edge in reading order); answers its rectangle.
QRectF paintPill(QPainter* p, const QPointF& anchor, bool rtl, const QString& text, bool low, const QFont& base)
{
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * 0.85);
    f.setBold(true);
    const QFontMetricsF fm(f);
    // Leaves 8 pixels beside the text on each side and 3 above and below; the corner radius of
    // half the height makes the ends round.
    const qreal w = fm.horizontalAdvance(text) + 16, h = fm.height() + 6;
    // Left to right, the pill ends at the anchor and grows leftwards; right to left, it begins
    // there and grows rightwards. With an anchor at x 200 and a width of 60, it covers 140 to 200
    // or 200 to 260.
    const QRectF r(rtl ? anchor.x() : anchor.x() - w, anchor.y(), w, h);
    const QColor c = low ? kLow : kOk;
    QColor bg = c;
    bg.setAlphaF(0.14);
    p->setPen(Qt::NoPen);
    p->setBrush(bg);
    p->drawRoundedRect(r, h / 2, h / 2);
    p->setFont(f);
    p->setPen(c);
    p->drawText(r, Qt::AlignCenter, text);
    return r;
}

} // namespace

bool isLowStock(const QVariantMap& row)
{
    return num0(row.value(QStringLiteral("qty"))) <= num0(row.value(QStringLiteral("min_stock")));
}

QString stockPillText(const QVariantMap& row)
{
    return isolate(qtyText(num0(row.value(QStringLiteral("qty"))))) + u' '
           + isolate(row.value(QStringLiteral("unit")).toString());
}

QString avatarLetter(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // A letter outside the first plane is two code units; keep them together.
    const int n = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(n).toUpper();
}

QSize ProductTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    if (m_grid)
        return {m_tileW, kTileH};
    // A row takes the width offered by the view, or 400 while the view has none to give.
    return {option.rect.width() > 0 ? option.rect.width() : 400, kRowH};
}

// paint() picks these strings by position, and the order depends on the mode: the stock pill is
// entry 1 in the grid but entry 4 in the list, while the price is entry 3 in both. Reordering them
// here means changing the indexes there.
QStringList ProductTileDelegate::texts(const QVariantMap& row) const
{
    const QString name = row.value(QStringLiteral("name")).toString();
    const double price = num0(row.value(QStringLiteral("sale_price")));
    const double cost = num0(row.value(QStringLiteral("purchase_price")));
    const QString priceText = isolate(m_currency + u' ' + money(price));
    if (m_grid) {
        // A tile has room for one last line, so the cost replaces the barcode; a list row keeps
        // the barcode and appends cost and profit, for example 30 for a price of 150 and a cost of
        // 120.
        const QString last =
            m_showCost ? tovik::tr(QStringLiteral("Cost")) + u' ' + isolate(money(cost)) : barcodeOf(row);
        return {avatarLetter(name), stockPillText(row), name, priceText, last};
    }
    QString sub = barcodeOf(row);
    if (m_showCost)
        sub += QStringLiteral("  •  ") + tovik::tr(QStringLiteral("Cost")) + u' ' + isolate(money(cost))
               + QStringLiteral("  •  ") + tovik::tr(QStringLiteral("Profit")) + u' ' + isolate(money(price - cost));
    return {avatarLetter(name), name, sub, priceText, stockPillText(row)};
}

void ProductTileDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ThemeColors& t = currentTheme();
    const QVariantMap row = index.data(ProductRowsModel::RowRole).toMap();
    const QStringList parts = texts(row);
    const QString name = row.value(QStringLiteral("name")).toString();
    const bool low = isLowStock(row);
    const bool rtl = option.direction == Qt::RightToLeft;
    const bool hover = option.state & QStyle::State_MouseOver;
    const bool focus = option.state & QStyle::State_HasFocus;
    // Absolute: the painter would mirror a plain right to left once more.
    const Qt::Alignment start = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    const Qt::Alignment end = (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute;

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Each tile gives up half the gap on every side, so neighbours end up 8 pixels apart and a 230
    // by 148 cell holds a 222 by 140 card.
    const QRectF card = m_grid ? QRectF(option.rect).adjusted(kGap / 2.0, kGap / 2.0, -kGap / 2.0, -kGap / 2.0)
                               : QRectF(option.rect).adjusted(2, 3, -2, -3);
    // Hover and focus both colour the outline like the avatar; focus also doubles its width, which
    // tells the two apart.
    p->setPen(QPen(hover || focus ? colorFor(name) : t.cardOutline, focus ? 2 : 1));
    p->setBrush(t.card);
    p->drawRoundedRect(card, 16, 16);
    const QFont base = option.font;
    QFont nameFont = base;
    nameFont.setWeight(QFont::DemiBold);
    QFont priceFont = base;
    priceFont.setBold(true);
    QFont small = base;
    small.setPointSizeF(base.pointSizeF() * 0.9);

    if (m_grid) {
        const QRectF in = card.adjusted(12, 10, -12, -10);
        const qreal av = 34;
        const QRectF avatar(rtl ? in.right() - av : in.left(), in.top(), av, av);
        paintAvatar(p, avatar, name);
        paintPill(p, QPointF(rtl ? in.left() : in.right(), in.top() + 6), rtl, parts[1], low, base);
        const QFontMetricsF nfm(nameFont), pfm(priceFont), sfm(small);
        const QRectF nameBox(in.left(), avatar.bottom() + 4, in.width(), nfm.height() * 2 + 2);
        p->setFont(nameFont);
        p->setPen(t.onSurface);
        // The name may wrap onto two lines, so it is elided at twice the box width. The 10 pixels
        // taken off allow for space lost where the first line breaks: a box of 198 elides at 386.
        p->drawText(nameBox, Qt::TextWordWrap | Qt::AlignTop | start,
                    nfm.elidedText(name, Qt::ElideRight, nameBox.width() * 2 - 10));
        // The last line and the price are placed upwards from the bottom edge, so they stay put
        // whether the name takes one line or two.
        const QRectF lastBox(in.left(), in.bottom() - sfm.height(), in.width(), sfm.height());
        const QRectF priceBox(in.left(), lastBox.top() - pfm.height(), in.width(), pfm.height());
        p->setFont(priceFont);
        p->setPen(t.primary);
        p->drawText(priceBox, start | Qt::AlignVCenter, pfm.elidedText(parts[3], Qt::ElideRight, in.width()));
        p->setFont(small);
        p->setPen(t.onSurfaceVariant);
        p->drawText(lastBox, start | Qt::AlignVCenter, sfm.elidedText(parts[4], Qt::ElideRight, in.width()));
    } else {
        const QRectF in = card.adjusted(12, 8, -14, -8);
        const qreal av = 38;
        const QRectF avatar(rtl ? in.right() - av : in.left(), in.center().y() - av / 2, av, av);
        paintAvatar(p, avatar, name);
        const QFontMetricsF nfm(nameFont), pfm(priceFont), sfm(small);
        const qreal priceW = pfm.horizontalAdvance(parts[3]) + 4;
        // The side column fits the wider of price and pill. The extra 20 covers the pill's 16
        // pixels of padding, with its text measured here in the small font.
        const qreal rightW = std::max(priceW, sfm.horizontalAdvance(parts[4]) + 20);
        // The name and barcode get what is left between avatar and side column, with 12 pixels
        // clear at both ends. In a 400 pixel row, left to right, with a side column of 100, the
        // text runs from 64 to 272.
        const qreal textL = rtl ? in.left() + rightW + 12 : avatar.right() + 12;
        const qreal textR = rtl ? avatar.left() - 12 : in.right() - rightW - 12;
        p->setFont(nameFont);
        p->setPen(t.onSurface);
        p->drawText(QRectF(textL, in.top(), textR - textL, in.height() / 2), start | Qt::AlignVCenter,
                    nfm.elidedText(name, Qt::ElideRight, textR - textL));
        p->setFont(small);
        p->setPen(t.onSurfaceVariant);
        p->drawText(QRectF(textL, in.center().y(), textR - textL, in.height() / 2), start | Qt::AlignVCenter,
                    sfm.elidedText(parts[2], Qt::ElideRight, textR - textL));
        // The price fills the upper half of the side column and the pill starts 2 pixels below the
        // middle, both against the outer edge.
        const QRectF side(rtl ? in.left() : in.right() - rightW, in.top(), rightW, in.height() / 2);
        p->setFont(priceFont);
        p->setPen(t.primary);
        p->drawText(side, end | Qt::AlignVCenter, parts[3]);
        paintPill(p, QPointF(rtl ? in.left() : in.right(), in.center().y() + 2), rtl, parts[4], low, base);
    }
    p->restore();
}

} // namespace tovik
