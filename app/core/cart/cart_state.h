#pragma once

#include "core/cart/cart_line.h"
#include "core/cart/held_bill.h"

#include <QList>
#include <QObject>

namespace tovik {

// The one bill being built at the till, with its parked bills. Lives in memory only.
// Every operation notifies once through `changed()` unless said otherwise.
class CartState : public QObject {
    Q_OBJECT

public:
    explicit CartState(QObject* parent = nullptr);

    const QList<CartLinePtr>& lines() const { return m_lines; }
    // A copy of the current lines as values, for the store and the tax rules.
    QList<CartLine> lineValues() const;
    const QList<HeldBillPtr>& held() const { return m_held; }
    double discountValue() const { return m_discountValue; }
    bool discountPct() const { return m_discountPct; }
    int revision() const { return m_revision; }
    double taxRate() const { return m_taxRate; }
    bool taxInclusive() const { return m_taxInclusive; }

    double subtotal() const;
    double discount() const;
    double tax() const;
    double total() const;
    double itemCount() const;
    bool isEmpty() const { return m_lines.isEmpty(); }

    void add(const Row& product);
    void remove(const CartLinePtr& line);
    void setQty(const CartLinePtr& line, double qty);
    // Refuses a negative price: the line stays as it was, nobody is notified, false returned.
    bool setPrice(const CartLinePtr& line, double price);
    void setLineDiscount(const CartLinePtr& line, bool percent, double value);
    void setDiscount(double value);
    void setDiscountPercent(bool percent);
    // Does not notify: the screens call it each time they are built.
    void configureTax(bool inclusive, double defaultRate);
    void clear();
    void hold();
    void recall(HeldBillPtr bill);
    void dropHeld(const HeldBillPtr& bill);

signals:
    void changed();

private:
    HeldBillPtr parkCurrent() const;

    QList<CartLinePtr> m_lines;
    QList<HeldBillPtr> m_held;
    double m_discountValue = 0;
    bool m_discountPct = false;
    int m_revision = 0;
    double m_taxRate = 0;
    bool m_taxInclusive = false;
};

} // namespace tovik
