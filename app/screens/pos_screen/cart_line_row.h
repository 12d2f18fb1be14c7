#pragma once

#include "core/cart/cart_line.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace tovik {

class CartState;
class Session;

// One line of the bill: name, unit price, line discount, quantity buttons and the net.
// Swiping it from the end towards the start removes the line.
class CartLineRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSwipeRemove = 90;

    CartLineRow(Session& session, CartState& cart, CartLinePtr line, QWidget* parent = nullptr);
    const CartLinePtr& line() const { return m_line; }
    // Re-reads the line's price, discount, quantity and net.
    void refresh();
    // The look of every row, set once on the container of the rows.
    static QString styleSheet();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    qreal towardsStart(const QPointF& pos) const;

    Session& m_session;
    CartState& m_cart;
    CartLinePtr m_line;
    QWidget* m_body = nullptr;
    QPushButton* m_price = nullptr;
    QPushButton* m_discount = nullptr;
    QPushButton* m_qty = nullptr;
    QLabel* m_net = nullptr;
    bool m_priceEdit = false;
    QPointF m_pressAt;
    bool m_pressed = false;
    qreal m_drag = 0;
};

} // namespace tovik
