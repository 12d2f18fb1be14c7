/*
 * Shows one cart line as a row that can be edited in place and swiped away. The row keeps no copy
 * of the line's figures: refresh reads them from m_line, and the buttons send changes to
 * CartState. Price and discount can be edited only when the session grants the right. The mouse
 * handlers slide m_body towards the start edge while paintEvent fills the strip it uncovers, and a
 * drag of at least kSwipeRemove removes the line.
 */
#include "screens/pos_screen/cart_line_row.h"

#include "core/cart/cart_state.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "root/theme.h"
#include "screens/icons/material_icon.h"
#include "screens/pos_screen/ask_number.h"
#include "screens/pos_screen/line_discount_dialog.h"
#include "screens/ui/css_color.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovik {
namespace {

// The tone picks a colour rule in styleSheet; "muted" has none there and keeps the plain link
// colour.
QPushButton* linkButton(const QString& tone, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setProperty("link", true);
    b->setProperty("tone", tone);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QToolButton* roundButton(const QString& icon, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setProperty("round", true);
    b->setIcon(materialIcon(icon, currentTheme().primary, 18));
    b->setFixedSize(30, 30);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// The rules match object names and properties set in this file, and the constructor does not apply
// them: the sheet has to be set on the row or a widget above it. The tone rules must follow the
// general link rule, since they are equally specific and the later one wins. The radius of 15 is
// half the fixed size of 30, which makes the round buttons circles.
QString CartLineRow::styleSheet()
{
    const ThemeColors& t = currentTheme();
    return QStringLiteral("QWidget#cartLineBody { background: %1; border-bottom: 1px solid %2; }"
                          "QPushButton[link=\"true\"] { border: none; background: transparent; padding: 0;"
                          " text-align: left; color: %3; }"
                          "QPushButton[tone=\"strong\"] { color: %4; font-weight: 700; }"
                          "QPushButton[tone=\"accent\"] { color: %5; }"
                          "QPushButton[tone=\"saving\"] { color: #16A34A; font-weight: 600; }"
                          "QToolButton[round=\"true\"] { border: 1px solid %6; border-radius: 15px; background: %1; }")
        .arg(t.card.name(), cssColor(t.cardOutline), t.onSurfaceVariant.name(), t.onSurface.name(), t.primary.name(),
             cssColor(t.fieldOutline));
}

CartLineRow::CartLineRow(Session& session, CartState& cart, CartLinePtr line, QWidget* parent)
    : QWidget(parent), m_session(session), m_cart(cart), m_line(std::move(line))
{
    setObjectName(QStringLiteral("cartLine"));
    const QString currency = session.currency();
    const QString name = m_line->product.value(QStringLiteral("name")).toString();

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("cartLineBody"));
    m_body->setAttribute(Qt::WA_StyledBackground);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_body);

    auto* col = new QVBoxLayout(m_body);
    col->setContentsMargins(4, 8, 4, 8);
    col->setSpacing(2);
    auto* top = new QHBoxLayout;
    auto* title = new QLabel(name, m_body);
    title->setObjectName(QStringLiteral("lineName"));
    QFont tf = title->font();
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    title->setMinimumWidth(40);
    top->addWidget(title, 1);
    m_net = new QLabel(m_body);
    m_net->setObjectName(QStringLiteral("lineNet"));
    QFont nf = m_net->font();
    nf.setBold(true);
    m_net->setFont(nf);
    top->addWidget(m_net);
    col->addLayout(top);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    // Read once, so a right that changes later shows in a new row, not in this one.
    m_priceEdit = session.can(QStringLiteral("price_edit"));
    m_price = linkButton(QStringLiteral("muted"), m_body);
    m_price->setObjectName(QStringLiteral("linePrice"));
    if (m_priceEdit) {
        connect(m_price, &QPushButton::clicked, this, [this, name] {
            // The dialog runs an event loop in which this row may be deleted. The line and the
            // cart are therefore held in locals, and nothing of the row is used once the dialog
            // returns; the discount and quantity buttons do the same.
            CartLinePtr l = m_line;
            CartState& c = m_cart;
            if (auto v = askNumber(window(), tovik::tr(QStringLiteral("Price - ") + isolate(name)), qtyText(l->price)))
                c.setPrice(l, *v);
        });
    } else {
        m_price->setCursor(Qt::ArrowCursor);
    }
    bottom->addWidget(m_price);
    if (session.can(QStringLiteral("discount"))) {
        m_discount = linkButton(QStringLiteral("accent"), m_body);
        m_discount->setObjectName(QStringLiteral("lineDiscount"));
        connect(m_discount, &QPushButton::clicked, this, [this, currency] {
            CartLinePtr l = m_line;
            CartState& c = m_cart;
            if (auto a = LineDiscountDialog::ask(*l, currency, window()))
                c.setLineDiscount(l, a->percent, a->value);
        });
        bottom->addWidget(m_discount);
    }
    bottom->addStretch();
    auto* minus = roundButton(QStringLiteral("remove"), m_body);
    minus->setObjectName(QStringLiteral("lineMinus"));
    // The row sets no lower limit: at quantity 1 it asks for 0 and leaves the outcome to
    // CartState.
    connect(minus, &QToolButton::clicked, this, [this] { m_cart.setQty(m_line, m_line->qty - 1); });
    bottom->addWidget(minus);
    m_qty = linkButton(QStringLiteral("strong"), m_body);
    m_qty->setObjectName(QStringLiteral("lineQty"));
    m_qty->setMinimumWidth(28);
    connect(m_qty, &QPushButton::clicked, this, [this, name] {
        CartLinePtr l = m_line;
        CartState& c = m_cart;
        if (auto v = askNumber(window(), tovik::tr(QStringLiteral("Quantity - ") + isolate(name)), qtyText(l->qty)))
            c.setQty(l, *v);
    });
    bottom->addWidget(m_qty);
    auto* plus = roundButton(QStringLiteral("add"), m_body);
    plus->setObjectName(QStringLiteral("linePlus"));
    connect(plus, &QToolButton::clicked, this, [this] { m_cart.setQty(m_line, m_line->qty + 1); });
    bottom->addWidget(plus);
    col->addLayout(bottom);
    refresh();
}

void CartLineRow::refresh()
{
    QString price = isolate(m_session.currency() + QLatin1Char(' ') + money(m_line->price));
    if (m_priceEdit)
        price += QStringLiteral("  ✎");
    m_price->setText(price);
    if (m_discount) {
        const bool has = m_line->lineDiscount() > 0;
        m_discount->setText(has ? tovik::tr(QStringLiteral("Discount ") + isolate(u'-' + money(m_line->lineDiscount())))
                                      + QStringLiteral("  ✎")
                                : tovik::tr(QStringLiteral("% Discount")));
        const QString tone = has ? QStringLiteral("saving") : QStringLiteral("accent");
        if (m_discount->property("tone").toString() != tone) {
            // A changed property does not make Qt apply the matching style rules again; unpolish
            // and polish do. The check above spares that work while the tone stays the same.
            m_discount->setProperty("tone", tone);
            m_discount->style()->unpolish(m_discount);
            m_discount->style()->polish(m_discount);
        }
    }
    m_qty->setText(isolate(qtyText(m_line->qty)));
    m_net->setText(isolate(money(m_line->net())));
}

// Distance from the press towards the start edge, negative the other way. Moving from x 200 to 120
// gives 80 in a left-to-right layout and -80 in a right-to-left one.
qreal CartLineRow::towardsStart(const QPointF& pos) const
{
    const qreal dx = pos.x() - m_pressAt.x();
    return layoutDirection() == Qt::RightToLeft ? dx : -dx;
}

void CartLineRow::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    m_pressAt = event->position();
    m_drag = 0;
}

void CartLineRow::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    // The other direction counts as 0, so the body slides one way only. Positions are relative to
    // the row, which stands still, so moving the body does not disturb the measure.
    m_drag = std::max<qreal>(0, towardsStart(event->position()));
    const int shift = int(layoutDirection() == Qt::RightToLeft ? m_drag : -m_drag);
    m_body->move(shift, 0);
    update();
}

void CartLineRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    // Measured again at the release, which may lie beyond the last move; dragging back below
    // kSwipeRemove before letting go keeps the line.
    const qreal drag = std::max<qreal>(0, towardsStart(event->position()));
    m_body->move(0, 0);
    update();
    // Has to stay the last statement, as no member may be used once the row is gone.
    if (drag >= kSwipeRemove)
        m_cart.remove(m_line); // rebuilds the panel; this row goes away
}

void CartLineRow::paintEvent(QPaintEvent*)
{
    if (m_drag <= 0)
        return;
    QPainter p(this);
    p.fillRect(rect(), QColor(0xFFDC2626));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The 24 pixel icon sits 16 from the edge being uncovered: x is 16 in a right-to-left layout,
    // otherwise width - 16 - 24 = width - 40. Taking 12, half its height, from the middle centres
    // it.
    p.drawPixmap(QPointF(rtl ? 16 : width() - 40, height() / 2.0 - 12),
                 materialPixmap(QStringLiteral("delete"), Qt::white, 24, devicePixelRatioF()));
}

} // namespace tovik
