#include "screens/pos_screen/cart_line_row.h"

#include "core/cart/cart_state.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "root/theme.h"
#include "screens/icons/material_icon.h"
#include "screens/pos_screen/ask_number.h"
#include "screens/pos_screen/line_discount_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovik {
namespace {

QPushButton* linkButton(const QString& text, const QString& color, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; color: %1;"
                                    " text-align: left; }")
                         .arg(color));
    return b;
}

QToolButton* roundButton(const QString& icon, QWidget* parent)
{
    const ThemeColors& t = currentTheme();
    auto* b = new QToolButton(parent);
    b->setIcon(materialIcon(icon, t.primary, 18));
    b->setFixedSize(30, 30);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 15px; background: %2; }")
                         .arg(t.fieldOutline.name(), t.card.name()));
    return b;
}

} // namespace

CartLineRow::CartLineRow(Session& session, CartState& cart, CartLinePtr line, QWidget* parent)
    : QWidget(parent), m_session(session), m_cart(cart), m_line(std::move(line))
{
    setObjectName(QStringLiteral("cartLine"));
    const ThemeColors& t = currentTheme();
    const QString currency = session.currency();
    const QString name = m_line->product.value(QStringLiteral("name")).toString();

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("cartLineBody"));
    m_body->setAttribute(Qt::WA_StyledBackground);
    m_body->setStyleSheet(QStringLiteral("QWidget#cartLineBody { background: %1; }").arg(t.card.name()));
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
    auto* net = new QLabel(money(m_line->net()), m_body);
    net->setObjectName(QStringLiteral("lineNet"));
    QFont nf = net->font();
    nf.setBold(true);
    net->setFont(nf);
    top->addWidget(net);
    col->addLayout(top);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    const bool priceEdit = session.can(QStringLiteral("price_edit"));
    QString priceText = currency + QLatin1Char(' ') + money(m_line->price);
    if (priceEdit)
        priceText += QStringLiteral("  ✎");
    auto* price = linkButton(priceText, t.onSurfaceVariant.name(), m_body);
    price->setObjectName(QStringLiteral("linePrice"));
    if (priceEdit) {
        connect(price, &QPushButton::clicked, this, [this, name] {
            CartLinePtr l = m_line;
            CartState& cart = m_cart;
            if (auto v = askNumber(window(), tovik::tr(QStringLiteral("Price - ")) + name, qtyText(l->price)))
                cart.setPrice(l, *v);
        });
    } else {
        price->setCursor(Qt::ArrowCursor);
    }
    bottom->addWidget(price);
    if (session.can(QStringLiteral("discount"))) {
        const bool has = m_line->lineDiscount() > 0;
        auto* disc = linkButton(has ? tovik::tr(QStringLiteral("Discount -")) + money(m_line->lineDiscount()) + QStringLiteral("  ✎")
                                    : tovik::tr(QStringLiteral("% Discount")),
                                has ? QStringLiteral("#16A34A") : t.primary.name(), m_body);
        disc->setObjectName(QStringLiteral("lineDiscount"));
        connect(disc, &QPushButton::clicked, this, [this, currency] {
            CartLinePtr l = m_line;
            CartState& cart = m_cart;
            if (auto a = LineDiscountDialog::ask(*l, currency, window()))
                cart.setLineDiscount(l, a->percent, a->value);
        });
        bottom->addWidget(disc);
    }
    bottom->addStretch();
    auto* minus = roundButton(QStringLiteral("remove"), m_body);
    minus->setObjectName(QStringLiteral("lineMinus"));
    connect(minus, &QToolButton::clicked, this, [this] { m_cart.setQty(m_line, m_line->qty - 1); });
    bottom->addWidget(minus);
    auto* qty = linkButton(qtyText(m_line->qty), t.onSurface.name(), m_body);
    qty->setObjectName(QStringLiteral("lineQty"));
    qty->setMinimumWidth(28);
    qty->setStyleSheet(qty->styleSheet() + QStringLiteral("QPushButton { font-weight: 700; }"));
    connect(qty, &QPushButton::clicked, this, [this, name] {
        CartLinePtr l = m_line;
        CartState& cart = m_cart;
        if (auto v = askNumber(window(), tovik::tr(QStringLiteral("Quantity - ")) + name, qtyText(l->qty)))
            cart.setQty(l, *v);
    });
    bottom->addWidget(qty);
    auto* plus = roundButton(QStringLiteral("add"), m_body);
    plus->setObjectName(QStringLiteral("linePlus"));
    connect(plus, &QToolButton::clicked, this, [this] { m_cart.setQty(m_line, m_line->qty + 1); });
    bottom->addWidget(plus);
    col->addLayout(bottom);
}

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
    const qreal drag = std::max<qreal>(0, towardsStart(event->position()));
    m_body->move(0, 0);
    update();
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
    p.drawPixmap(QPointF(rtl ? 16 : width() - 40, height() / 2.0 - 12),
                 materialPixmap(QStringLiteral("delete"), Qt::white, 24, devicePixelRatioF()));
}

} // namespace tovik
