/*
 * Paints product cards with their label buttons and turns mouse releases on those painted buttons
 * into the pressed signal. The delegate holds no counts: it asks the m_countOf callback while
 * painting and hit testing, and whoever receives the signal changes the count. Painting, clicks
 * and tooltips take the button positions from partRect, so what is drawn and what reacts stay in
 * step. A product without a barcode gets a faded card with a hint in place of the price, and no
 * buttons.
 */
#include "screens/labels_screen/label_card_delegate.h"

#include "core/db/db_util.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "root/theme.h"
#include "screens/icons/material_icon.h"
#include "screens/products_screen/product_rows_model.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace tovik {
namespace {

// Widths of the control slots. With three gaps of 4 the whole group takes 34 + 44 + 34 + 64 + 12 =
// 188.
constexpr qreal kButton = 34;
constexpr qreal kCountW = 44;
constexpr qreal kStockW = 64;

// Trimmed, so a barcode made of spaces counts as missing and disables the card.
QString codeOf(const QVariantMap& row) { return row.value(QStringLiteral("barcode")).toString().trimmed(); }

} // namespace

std::optional<int> stockButtonCount(const QVariantMap& row, int count)
{
    // Rounds to the nearest whole number, halves away from zero: 2.5 in stock gives 3, while 0.4
    // gives 0 and so no button.
    const long long stock = std::llround(num0(row.value(QStringLiteral("qty"))));
    if (stock <= 0 || stock == count)
        return std::nullopt;
    // Capped while still a long long, so that the narrowing to int cannot overflow.
    return int(std::min<long long>(stock, 1'000'000));
}

LabelCardDelegate::LabelCardDelegate(CountOf countOf, QObject* parent)
    : QStyledItemDelegate(parent), m_countOf(std::move(countOf))
{
}

QSize LabelCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The width falls back to 400 when the option carries no rectangle yet; the height is the same
    // for each row.
    return {option.rect.width() > 0 ? option.rect.width() : 400, kRowH};
}

// Returns the rectangle of one control, in the coordinates of rect. For a left to right card from
// 0 to 400 the inner edge is 386, which puts plus at 352-386, the count at 304-348, minus at
// 266-300 and stock at 198-262. Right to left mirrors this from the left edge, with plus at 14-48.
QRectF LabelCardDelegate::partRect(Part part, const QRectF& rect, bool rtl)
{
    // Laid out from the end edge: plus, count, minus, stock.
    const QRectF in = rect.adjusted(2, 3, -2, -3).adjusted(12, 0, -12, 0);
    const qreal y = in.center().y() - kButton / 2;
    qreal offset = 0;
    // Each call takes the next slot and moves the offset on, so the order of the four calls below
    // is the layout.
    auto slot = [&](qreal w) {
        const qreal x = rtl ? in.left() + offset : in.right() - offset - w;
        offset += w + 4;
        return QRectF(x, y, w, kButton);
    };
    const QRectF plus = slot(kButton);
    const QRectF count = slot(kCountW);
    const QRectF minus = slot(kButton);
    const QRectF stock = slot(kStockW);
    // The count has no Part to ask for, but its slot must still be taken or minus and stock would
    // slide towards plus.
    Q_UNUSED(count);
    switch (part) {
    case Part::Plus:
        return plus;
    case Part::Minus:
        return minus;
    case Part::Stock:
        return stock;
    case Part::None:
        break;
    }
    return {};
}

// Tells which control can be pressed at pos. A control that is drawn but inactive gives None, such
// as minus at a count of 0, and so does a stock slot with no button in it.
LabelCardDelegate::Part LabelCardDelegate::partAt(const QPointF& pos, const QRectF& rect, bool rtl,
                                                  const QVariantMap& row) const
{
    if (codeOf(row).isEmpty())
        return Part::None;
    const int count = m_countOf(row.value(QStringLiteral("id")).toString());
    if (partRect(Part::Plus, rect, rtl).contains(pos))
        return Part::Plus;
    if (partRect(Part::Minus, rect, rtl).contains(pos))
        return count > 0 ? Part::Minus : Part::None;
    if (partRect(Part::Stock, rect, rtl).contains(pos) && stockButtonCount(row, count))
        return Part::Stock;
    return Part::None;
}

bool LabelCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    const QVariantMap row = index.data(ProductRowsModel::RowRole).toMap();
    if (event->type() == QEvent::ToolTip
        && partAt(event->pos(), option.rect, option.direction == Qt::RightToLeft, row) == Part::Stock) {
        // partAt returned Stock for the same row, which requires stockButtonCount to have a value,
        // so n can be dereferenced below.
        const auto n = stockButtonCount(row, m_countOf(row.value(QStringLiteral("id")).toString()));
        QToolTip::showText(event->globalPos(),
                           tovik::tr(QStringLiteral("One label per item in stock (") + isolate(QString::number(*n))
                                     + QStringLiteral(")")),
                           view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

bool LabelCardDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    // Acts on the release of the left button. Other events, and releases outside an active
    // control, return false so that the view goes on handling them.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() != Qt::LeftButton)
        return false;
    const QVariantMap row = index.data(ProductRowsModel::RowRole).toMap();
    const Part part = partAt(me->position(), option.rect, option.direction == Qt::RightToLeft, row);
    if (part == Part::None)
        return false;
    emit pressed(index, part);
    return true;
}

void LabelCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ThemeColors& t = currentTheme();
    const QVariantMap row = index.data(ProductRowsModel::RowRole).toMap();
    const QString id = row.value(QStringLiteral("id")).toString();
    const QString code = codeOf(row);
    const bool enabled = !code.isEmpty();
    const int count = m_countOf(id);
    const bool rtl = option.direction == Qt::RightToLeft;
    // Absolute: the painter would mirror a plain right to left once more.
    const Qt::Alignment start = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    // The icons are rendered for the target's pixel ratio while their positions stay in logical
    // units.
    const qreal dpr = p->device()->devicePixelRatioF();

    // The view uses one painter for its items, so the opacity, pen, brush and font set here must
    // be restored at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(option.rect).adjusted(2, 3, -2, -3);
    p->setPen(QPen((option.state & QStyle::State_HasFocus) ? t.primary : t.cardOutline, 1));
    p->setBrush(t.card);
    // Stays in force until restore, so it fades the hint text as well as the card.
    if (!enabled)
        p->setOpacity(0.55);
    p->drawRoundedRect(card, 14, 14);
    const QRectF in = card.adjusted(14, 8, -14, -8);
    const QRectF stockRect = partRect(Part::Stock, option.rect, rtl);
    // The text stops 10 before the stock slot even when no stock button is drawn, so the name does
    // not change width as the count reaches the stock. A disabled card has no controls and uses
    // the full width.
    const qreal textEnd = rtl ? stockRect.right() + 10 : stockRect.left() - 10;
    const QRectF textBox = enabled ? QRectF(rtl ? textEnd : in.left(), in.top(),
                                            rtl ? in.right() - textEnd : textEnd - in.left(), in.height())
                                   : in;
    QFont nameFont = option.font;
    nameFont.setWeight(QFont::DemiBold);
    QFont small = option.font;
    small.setPointSizeF(option.font.pointSizeF() * 0.9);
    const QFontMetricsF nfm(nameFont), sfm(small);
    p->setFont(nameFont);
    p->setPen(t.onSurface);
    p->drawText(QRectF(textBox.left(), textBox.top(), textBox.width(), textBox.height() / 2), start | Qt::AlignVCenter,
                nfm.elidedText(row.value(QStringLiteral("name")).toString(), Qt::ElideRight, textBox.width()));
    const QString line =
        enabled
            ? code + QStringLiteral("  •  ") + m_currency + u' ' + money(num0(row.value(QStringLiteral("sale_price"))))
            : tovik::tr(QStringLiteral("No barcode. Open the product and tap the magic wand to make one."));
    p->setFont(small);
    p->setPen(t.onSurfaceVariant);
    p->drawText(QRectF(textBox.left(), textBox.center().y(), textBox.width(), textBox.height() / 2),
                start | Qt::AlignVCenter, sfm.elidedText(line, Qt::ElideRight, textBox.width()));
    if (enabled) {
        // Draws a round button; with on false it gets a fainter disc and icon. The icon is 20
        // wide, hence the offset of 10 from the centre.
        auto round = [&](const QRectF& r, const QString& icon, bool on) {
            p->setPen(Qt::NoPen);
            QColor bg = t.primary;
            bg.setAlphaF(on ? 0.14 : 0.05);
            p->setBrush(bg);
            p->drawEllipse(r);
            QColor fg = on ? t.primary : t.onSurfaceVariant;
            if (!on)
                fg.setAlphaF(0.4);
            const QPixmap px = materialPixmap(icon, fg, 20, dpr);
            p->drawPixmap(QPointF(r.center().x() - 10, r.center().y() - 10), px);
        };
        round(partRect(Part::Minus, option.rect, rtl), QStringLiteral("remove"), count > 0);
        round(partRect(Part::Plus, option.rect, rtl), QStringLiteral("add"), true);
        // Rebuilds the count slot from the plus slot, since partRect does not return it. Left to
        // right, plus at 352-386 moves by -48 to 304-338 and widens by 10 to 304-348. It has to be
        // kept in line with the slots in partRect.
        const QRectF countRect = partRect(Part::Plus, option.rect, rtl)
                                     .translated(rtl ? kButton + 4 : -(kCountW + 4), 0)
                                     .adjusted(0, 0, kCountW - kButton, 0);
        QFont cf = option.font;
        cf.setBold(true);
        p->setFont(cf);
        p->setPen(count > 0 ? t.primary : t.onSurfaceVariant);
        p->drawText(countRect, Qt::AlignCenter, QString::number(count));
        if (const auto stock = stockButtonCount(row, count)) {
            p->setPen(QPen(t.fieldOutline, 1));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(stockRect, kButton / 2, kButton / 2);
            const QPixmap px = materialPixmap(QStringLiteral("inventory"), t.primary, 16, dpr);
            p->setFont(small);
            p->setPen(t.primary);
            const QString n = QString::number(*stock);
            // Icon, gap and number are centred as one group: a number 14 wide gives w = 34,
            // starting 17 left of the centre. Right to left puts the icon at the right end of the
            // group.
            const qreal w = 16 + 4 + sfm.horizontalAdvance(n);
            const qreal x = stockRect.center().x() - w / 2;
            p->drawPixmap(QPointF(rtl ? x + w - 16 : x, stockRect.center().y() - 8), px);
            p->drawText(QRectF(rtl ? x : x + 20, stockRect.top(), w - 20, stockRect.height()), Qt::AlignCenter, n);
        }
    }
    p->restore();
}

} // namespace tovik
