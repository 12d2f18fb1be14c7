/*
 * Shows store rows as painted cards instead of widgets. A screen hands its rows to the model,
 * which gives the view each row whole; the delegate passes that row to the caller's function, gets
 * back texts and colours, and draws them. Rendered icons stay in the delegate, so scrolling does
 * not make them again.
 */
#include "screens/customers_screen/row_list.h"

#include "root/theme.h"
#include "screens/icons/material_icon.h"

#include <QListView>
#include <QPainter>

namespace tovik {

void RowListModel::setRows(const Rows& rows)
{
    // The reset tells the views that their indexes are void, so m_rows may change only between
    // these two calls; otherwise a view would go on with the old row count.
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int RowListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant RowListModel::data(const QModelIndex& index, int role) const
{
    // Turns away an index that is invalid, out of range or from another model, so at() below
    // cannot run past the end.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // The label stands in only when the row has no name key; an empty name is returned as it
        // is.
        return r.value(QStringLiteral("name"), r.value(QStringLiteral("label")));
    case RowRole:
        return r;
    default:
        return {};
    }
}

RowDelegate::RowDelegate(Look look, QObject* parent) : QStyledItemDelegate(parent), m_look(std::move(look)) {}

QPixmap RowDelegate::icon(const QString& name, const QColor& color, int size, qreal dpr) const
{
    // The key holds all that the picture depends on. With the pixel ratio in it, a window moved to
    // a screen of another density gets its own sharp icon.
    const QString key = name + color.name(QColor::HexArgb) + QString::number(size) + QString::number(dpr);
    auto it = m_icons.find(key);
    if (it == m_icons.end())
        it = m_icons.insert(key, materialPixmap(name, color, size, dpr));
    return *it;
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Before there is a width, 400 stands in. The height is the same for every row, which
    // setUniformItemSizes in makeRowListView relies on.
    return {option.rect.width() > 0 ? option.rect.width() : 400, kRowH};
}

void RowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ThemeColors& t = currentTheme();
    const RowLook look = m_look(index.data(RowListModel::RowRole).toMap());
    const bool rtl = option.direction == Qt::RightToLeft;
    const bool hover = option.state & QStyle::State_MouseOver;
    const qreal dpr = p->device()->devicePixelRatioF();
    // The painter mirrors left and right in a right-to-left widget; the sides here are worked
    // out already, so they are absolute.
    const Qt::Alignment side = rtl ? Qt::AlignRight : Qt::AlignLeft;
    const Qt::Alignment end = (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute | Qt::AlignVCenter;

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The card is 58 high in a row of 64, so neighbours stand 6 apart; the inner box is 46 high
    // and leaves 4 above and below the avatar of 38.
    const QRectF card = QRectF(option.rect).adjusted(2, 3, -2, -3);
    p->setPen(QPen(hover ? t.primary : t.cardOutline, 1));
    p->setBrush(t.card);
    p->drawRoundedRect(card, 14, 14);
    const QRectF inner = card.adjusted(12, 6, -14, -6);

    const qreal av = 38;
    const QRectF avatar(rtl ? inner.right() - av : inner.left(), inner.center().y() - av / 2, av, av);
    QColor soft = look.tint;
    soft.setAlphaF(0.15);
    p->setPen(Qt::NoPen);
    p->setBrush(soft);
    p->drawEllipse(avatar);
    QFont base = option.font;
    if (look.icon.isEmpty()) {
        QFont f = base;
        f.setBold(true);
        f.setPixelSize(17);
        p->setFont(f);
        p->setPen(look.tint);
        p->drawText(avatar, Qt::AlignCenter, look.title.left(1).toUpper());
    } else {
        const int s = 22;
        p->drawPixmap(QPointF(avatar.center().x() - s / 2.0, avatar.center().y() - s / 2.0),
                      icon(look.icon, look.tint, s, dpr));
    }

    // The trailing text takes what it needs; the texts share the rest.
    QFont trailFont = base;
    trailFont.setBold(true);
    if (look.trailingBig)
        trailFont.setPointSizeF(base.pointSizeF() * 1.1);
    const QFontMetricsF tm(trailFont);
    // A chip adds 10 on each side of its text: 50 of text makes a box of 70, and title and
    // subtitle stop 12 before it.
    const qreal trailW = look.trailing.isEmpty() ? 0 : tm.horizontalAdvance(look.trailing) + (look.chip ? 20 : 0);
    const qreal textStart = av + 12;
    QRectF texts = inner.adjusted(rtl ? trailW + 12 : textStart, 0, rtl ? -textStart : -(trailW + 12), 0);
    if (!look.trailing.isEmpty()) {
        QRectF box(rtl ? inner.left() : inner.right() - trailW, inner.center().y() - 13, trailW, 26);
        if (look.chip) {
            QColor chipBg = look.trailingColor;
            chipBg.setAlphaF(0.14);
            p->setPen(Qt::NoPen);
            p->setBrush(chipBg);
            p->drawRoundedRect(box, 13, 13);
        }
        p->setFont(trailFont);
        p->setPen(look.trailingColor.isValid() ? look.trailingColor : t.onSurface);
        p->drawText(box, look.chip ? Qt::AlignCenter : end, look.trailing);
    }
    QFont titleFont = base;
    titleFont.setBold(true);
    p->setFont(titleFont);
    p->setPen(t.onSurface);
    const QFontMetricsF fm(titleFont);
    const bool two = !look.subtitle.isEmpty();
    // With a subtitle the height of 46 is shared: the title takes 2 to 24 and sits at the bottom,
    // the subtitle 24 to 46 and sits at the top, so the two lines meet in the middle.
    const QRectF titleBox = two ? QRectF(texts.left(), texts.top() + 2, texts.width(), texts.height() / 2 - 1) : texts;
    p->drawText(titleBox, side | Qt::AlignAbsolute | (two ? Qt::AlignBottom : Qt::AlignVCenter),
                fm.elidedText(look.title, Qt::ElideRight, texts.width()));
    if (two) {
        QFont sub = base;
        sub.setPointSizeF(base.pointSizeF() * 0.9);
        p->setFont(sub);
        p->setPen(t.onSurfaceVariant);
        const QRectF subBox(texts.left(), texts.center().y() + 1, texts.width(), texts.height() / 2 - 1);
        p->drawText(subBox, side | Qt::AlignAbsolute | Qt::AlignTop,
                    QFontMetricsF(sub).elidedText(look.subtitle, Qt::ElideRight, texts.width()));
    }
    p->restore();
}

QListView* makeRowListView(RowListModel* model, RowDelegate* delegate, QWidget* parent)
{
    auto* view = new QListView(parent);
    // The view does not take ownership of the model or the delegate; the caller must keep both
    // alive while it is in use.
    view->setModel(model);
    view->setItemDelegate(delegate);
    view->setUniformItemSizes(true);
    view->setMouseTracking(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setFocusPolicy(Qt::NoFocus);
    view->viewport()->setAutoFillBackground(false);
    view->setAutoFillBackground(false);
    return view;
}

} // namespace tovik
