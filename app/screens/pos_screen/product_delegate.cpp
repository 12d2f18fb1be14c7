/*
 * Paints one product as a grid tile or a list row, mirrored for right-to-left layouts. paint
 * describes the tile's looks in a text key and draws the stored picture for it, or has paintTile
 * render a new one into a pixmap and keeps that. paintTile in turn takes the avatar circle and the
 * icons from caches of their own. All three caches are filled from const methods, and each works
 * only as long as its key names what the picture depends on.
 */
#include "screens/pos_screen/product_delegate.h"

#include "core/db/db_util.h"
#include "core/format/avatar_color.h"
#include "core/format/number_format.h"
#include "core/i18n/language.h"
#include "core/i18n/translate.h"
#include "root/theme.h"
#include "screens/icons/material_icon.h"
#include "screens/pos_screen/product_list_model.h"

#include <QPainter>
#include <QTextStream>
#include <QtMath>

#include <algorithm>

namespace tovik {
namespace {

// Marks a stock of zero or less, in both layouts.
const QColor kStockOut(0xFFDC2626);

} // namespace

// The key carries colour and pixel ratio as well as name and size, so moving to a screen with
// another ratio gets a sharp icon of its own. The returned pixmap shares its pixels with the
// cached one.
QPixmap ProductDelegate::icon(const QString& name, const QColor& color, int size, qreal dpr) const
{
    const QString key = name + color.name(QColor::HexArgb) + QString::number(size) + QString::number(dpr);
    auto it = m_icons.find(key);
    if (it == m_icons.end())
        it = m_icons.insert(key, materialPixmap(name, color, size, dpr));
    return *it;
}

void ProductDelegate::paintAvatar(QPainter* p, const QRectF& box, const QString& name, const QColor& color) const
{
    // Drawn once per letter, colour, font and size: an anti-aliased circle and a shaped letter
    // cost more than a whole tile otherwise, on every repaint after every scan.
    const QString letter = name.left(1).toUpper();
    const qreal dpr = p->device()->devicePixelRatioF();
    const QFont font = p->font();
    // The position of the box stays out of the key, since the picture is drawn from its own origin
    // and fits anywhere. The font is the painter's current one, so callers set it before the call.
    const QString key = letter + QLatin1Char('|') + color.name(QColor::HexArgb) + QLatin1Char('|')
                        + QString::number(box.width()) + QLatin1Char('x') + QString::number(box.height())
                        + QLatin1Char('@') + QString::number(dpr) + QLatin1Char('|') + font.key();
    auto it = m_avatars.find(key);
    if (it == m_avatars.end()) {
        // A full cache is emptied as a whole. That invalidates the iterator, which the insert
        // below sets again.
        if (m_avatars.size() >= kAvatarCacheMax)
            m_avatars.clear();
        // Sized in device pixels and rounded up, so a fractional ratio cuts nothing off: 36 at 1.1
        // is 39.6, giving 40.
        QPixmap pix(QSize(qCeil(box.width() * dpr), qCeil(box.height() * dpr)));
        pix.setDevicePixelRatio(dpr);
        pix.fill(Qt::transparent);
        QPainter ap(&pix);
        ap.setRenderHint(QPainter::Antialiasing);
        ap.setRenderHint(QPainter::TextAntialiasing);
        const QRectF local(0, 0, box.width(), box.height());
        QColor tint = color;
        tint.setAlphaF(0.15);
        ap.setPen(Qt::NoPen);
        ap.setBrush(tint);
        ap.drawEllipse(local);
        QFont f = font;
        f.setBold(true);
        // The letter follows the circle: a 36 high box gives 16.2, cut to 16 pixels.
        f.setPixelSize(int(box.height() * 0.45));
        ap.setFont(f);
        ap.setPen(color);
        ap.drawText(local, Qt::AlignCenter, letter);
        // Painting has to end before the pixmap is copied into the cache.
        ap.end();
        it = m_avatars.insert(key, pix);
    }
    p->drawPixmap(box.topLeft(), *it);
}

// Grid tiles take the width handed to the delegate, so the view must lay out again after it
// changes. List rows take the view's width, or 400 while the option has no width yet.
QSize ProductDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    if (m_grid)
        return {m_tileW, kTileH};
    return {option.rect.width() > 0 ? option.rect.width() : 400, kRowH};
}

void ProductDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Row row = index.data(ProductListModel::RowRole).toMap();
    const ThemeColors& t = currentTheme();
    const qreal dpr = p->device()->devicePixelRatioF();
    const QSize size = option.rect.size();
    if (size.isEmpty())
        return;
    QString key;
    {
        QTextStream k(&key);
        k << m_grid << '|' << size.width() << 'x' << size.height() << '@' << dpr << '|' << int(option.direction) << '|'
          << bool(option.state & QStyle::State_MouseOver) << '|' << t.card.name() << t.onSurface.name() << '|'
          << option.font.key() << '|' << m_currency << '|' << (isUrdu() ? 'u' : 'e');
        // The map is sorted by field name, so equal rows give equal keys. A change in any field's
        // text, such as the quantity after a sale, leads to a new picture.
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            k << '|' << it.key() << '=' << it.value().toString();
    }
    if (const QPixmap* cached = m_tiles.object(key)) {
        p->drawPixmap(option.rect.topLeft(), *cached);
        return;
    }
    auto* pix = new QPixmap(size * dpr);
    pix->setDevicePixelRatio(dpr);
    pix->fill(Qt::transparent);
    {
        QPainter tp(pix);
        tp.setFont(p->font());
        QStyleOptionViewItem local = option;
        // The pixmap holds this tile alone, so the tile moves to the origin; with the view's
        // coordinates it would land outside.
        local.rect = QRect(QPoint(0, 0), size);
        paintTile(&tp, local, index);
    }
    // Drawn before the insert, because the cache takes ownership and deletes a pixmap at once if
    // it costs more than the whole limit.
    p->drawPixmap(option.rect.topLeft(), *pix);
    // The cost is in KiB at 4 bytes a pixel, and at least 1: 200x130 pixels cost 101.
    const int kib = std::max<qsizetype>(1, qsizetype(pix->width()) * pix->height() * 4 / 1024);
    m_tiles.insert(key, pix, kib);
}

void ProductDelegate::paintTile(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ThemeColors& t = currentTheme();
    const Row row = index.data(ProductListModel::RowRole).toMap();
    const QString name = row.value(QStringLiteral("name")).toString();
    const double price = num0(row.value(QStringLiteral("sale_price")));
    const double stock = num0(row.value(QStringLiteral("qty")));
    const QColor color = colorFor(name);
    const QString priceText = m_currency + QLatin1Char(' ') + money(price);
    const bool rtl = option.direction == Qt::RightToLeft;
    const bool hover = option.state & QStyle::State_MouseOver;
    const qreal dpr = p->device()->devicePixelRatioF();

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Half the gap on each side leaves a full gap between neighbouring tiles.
    const QRectF card = m_grid ? QRectF(option.rect).adjusted(kGap / 2.0, kGap / 2.0, -kGap / 2.0, -kGap / 2.0)
                               : QRectF(option.rect).adjusted(2, 3, -2, -3);
    p->setPen(QPen(hover ? color : t.cardOutline, 1));
    p->setBrush(t.card);
    p->drawRoundedRect(card, 16, 16);

    QFont base = option.font;
    if (m_grid) {
        const QRectF inner = card.adjusted(12, 10, -12, -10);
        const qreal av = 36;
        const QRectF avatar(rtl ? inner.right() - av : inner.left(), inner.top(), av, av);
        p->setFont(base);
        paintAvatar(p, avatar, name, color);
        const int add = 22;
        p->drawPixmap(QPointF(rtl ? inner.left() : inner.right() - add, inner.top() + 2),
                      icon(QStringLiteral("add_circle"), color, add, dpr));
        QFont nf = base;
        nf.setWeight(QFont::DemiBold);
        p->setFont(nf);
        p->setPen(t.onSurface);
        const QRectF nameBox(inner.left(), inner.top() + av + 4, inner.width(), QFontMetricsF(nf).height() * 2 + 2);
        // Eliding measures a single line, so the name is cut to slightly less than two line widths
        // and then wrapped: a 160 wide box allows 312.
        p->drawText(nameBox,
                    Qt::TextWordWrap | Qt::AlignTop | (Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft)),
                    QFontMetricsF(nf).elidedText(name, Qt::ElideRight, nameBox.width() * 2 - 8));
        QFont pf = base;
        pf.setBold(true);
        p->setFont(pf);
        p->setPen(color);
        const QRectF bottom(inner.left(), inner.bottom() - QFontMetricsF(pf).height(), inner.width(),
                            QFontMetricsF(pf).height());
        QFont sf = base;
        sf.setPointSizeF(sf.pointSizeF() * 0.9);
        const QString stockText = qtyText(stock);
        const qreal stockW = QFontMetricsF(sf).horizontalAdvance(stockText) + 8;
        // The stock text is measured first and keeps its full width; a long price is shortened
        // instead of running into it.
        p->drawText(bottom.adjusted(rtl ? stockW : 0, 0, rtl ? 0 : -stockW, 0),
                    Qt::AlignVCenter | (Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft)),
                    QFontMetricsF(pf).elidedText(priceText, Qt::ElideRight, bottom.width() - stockW));
        p->setFont(sf);
        p->setPen(stock <= 0 ? kStockOut : t.onSurfaceVariant);
        p->drawText(bottom, Qt::AlignVCenter | (Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight)), stockText);
    } else {
        const QRectF inner = card.adjusted(12, 6, -12, -6);
        const qreal av = 36;
        const QRectF avatar(rtl ? inner.right() - av : inner.left(), inner.center().y() - av / 2, av, av);
        p->setFont(base);
        paintAvatar(p, avatar, name, color);
        const int add = 22;
        const QRectF addBox(rtl ? inner.left() : inner.right() - add, inner.center().y() - add / 2.0, add, add);
        p->drawPixmap(addBox.topLeft(), icon(QStringLiteral("add_circle"), color, add, dpr));
        QFont pf = base;
        pf.setBold(true);
        const qreal priceW = QFontMetricsF(pf).horizontalAdvance(priceText) + 4;
        // The name and stock get what lies between avatar and price, with gaps of 12. In a 400
        // wide row with a price width of 60, that is 62 to 280 left to right, and 120 to 338
        // mirrored.
        const qreal textL = rtl ? addBox.right() + 12 + priceW + 12 : avatar.right() + 12;
        const qreal textR = rtl ? avatar.left() - 12 : addBox.left() - 12 - priceW - 12;
        QFont nf = base;
        nf.setWeight(QFont::DemiBold);
        p->setFont(nf);
        p->setPen(t.onSurface);
        // Sides on screen, whatever the direction of the text itself.
        const Qt::Alignment side = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
        const QRectF nameBox(textL, inner.top() + 2, textR - textL, inner.height() / 2);
        p->drawText(nameBox, side | Qt::AlignVCenter,
                    QFontMetricsF(nf).elidedText(name, Qt::ElideRight, nameBox.width()));
        QFont sf = base;
        sf.setPointSizeF(sf.pointSizeF() * 0.9);
        p->setFont(sf);
        p->setPen(stock <= 0 ? kStockOut : t.onSurfaceVariant);
        // This wording depends on the language, which is why the tile key includes it.
        const QString stockText = tovik::tr(QStringLiteral("Stock ") + qtyText(stock) + QLatin1Char(' ')
                                            + row.value(QStringLiteral("unit")).toString());
        p->drawText(QRectF(textL, inner.center().y(), textR - textL, inner.height() / 2 - 2), side | Qt::AlignVCenter,
                    stockText);
        p->setFont(pf);
        p->setPen(color);
        const QRectF priceBox(rtl ? addBox.right() + 12 : addBox.left() - 12 - priceW, inner.top(), priceW,
                              inner.height());
        p->drawText(priceBox, Qt::AlignVCenter | (Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight)),
                    priceText);
    }
    p->restore();
}

} // namespace tovik
