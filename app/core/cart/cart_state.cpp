/*
 * Holds the bill being built and the parked ones, and works out the amounts anew on each call
 * instead of storing them. Line discounts come off first, then the bill discount, and tax is taken
 * on what is left. Lines are edited through shared pointers, and one that is not on the current
 * bill is ignored. The revision goes up when the discount mode is set, the bill is cleared or a
 * parked one is recalled.
 */
#include "core/cart/cart_state.h"

#include "core/cart/tax_rules.h"

#include <algorithm>

namespace tovik {

CartState::CartState(QObject* parent) : QObject(parent) {}

QList<CartLine> CartState::lineValues() const
{
    QList<CartLine> out;
    out.reserve(m_lines.size());
    for (const CartLinePtr& line : m_lines)
        out.append(*line);
    return out;
}

double CartState::subtotal() const
{
    double sum = 0;
    for (const CartLinePtr& line : m_lines)
        sum += line->net();
    return sum;
}

double CartState::discount() const
{
    const double s = subtotal();
    const double d = m_discountPct ? s * m_discountValue / 100.0 : m_discountValue;
    // Limited to the subtotal, so 15 off a subtotal of 12 takes off 12 and the total stops at
    // zero.
    return std::clamp(d, 0.0, std::max(0.0, s));
}

double CartState::tax() const { return taxFor(lineValues(), m_taxInclusive, discount(), m_taxRate); }

double CartState::total() const
{
    // With line nets of 100, a bill discount of 10 and 20 percent tax, added tax gives 90 + 18 =
    // 108. With inclusive prices the total stays 90, of which 15 is tax.
    const double base = subtotal() - discount();
    return m_taxInclusive ? base : base + tax();
}

double CartState::itemCount() const
{
    double sum = 0;
    for (const CartLinePtr& line : m_lines)
        sum += line->qty;
    return sum;
}

void CartState::add(const Row& product)
{
    const QString id = product.value(QStringLiteral("id")).toString();
    auto same = std::find_if(m_lines.begin(), m_lines.end(), [&](const CartLinePtr& line) { return line->id() == id; });
    // A product already on the bill gains one in quantity; its line keeps its price, discount and
    // product row, and the new row is not used.
    if (same != m_lines.end())
        (*same)->qty += 1;
    else
        m_lines.append(std::make_shared<CartLine>(CartLine::fromProduct(product)));
    emit changed();
}

void CartState::remove(const CartLinePtr& line)
{
    if (m_lines.removeAll(line) > 0)
        emit changed();
}

void CartState::setQty(const CartLinePtr& line, double qty)
{
    if (!m_lines.contains(line))
        return;
    // Zero, a negative number or NaN takes the line off the bill.
    if (qty > 0)
        line->qty = qty;
    else
        m_lines.removeAll(line);
    emit changed();
}

bool CartState::setPrice(const CartLinePtr& line, double price)
{
    // Written as a negated test so that NaN is refused too.
    if (!m_lines.contains(line) || !(price >= 0))
        return false;
    line->price = price;
    emit changed();
    return true;
}

void CartState::setLineDiscount(const CartLinePtr& line, bool percent, double value)
{
    if (!m_lines.contains(line))
        return;
    value = std::max(0.0, value);
    if (percent)
        value = std::min(100.0, value);
    line->discountPct = percent;
    line->discountValue = value;
    emit changed();
}

void CartState::setDiscount(double value)
{
    m_discountValue = std::max(0.0, value);
    emit changed();
}

void CartState::setDiscountPercent(bool percent)
{
    m_discountPct = percent;
    // The old number would change its meaning: 5 off would become 5 percent off.
    m_discountValue = 0;
    ++m_revision;
    emit changed();
}

void CartState::configureTax(bool inclusive, double defaultRate)
{
    m_taxInclusive = inclusive;
    m_taxRate = defaultRate;
}

void CartState::clear()
{
    m_lines.clear();
    m_discountValue = 0;
    ++m_revision;
    emit changed();
}

HeldBillPtr CartState::parkCurrent() const
{
    auto bill = std::make_shared<HeldBill>();
    // Copies the list but shares the line objects; clearing m_lines afterwards leaves the parked
    // list intact.
    bill->lines = m_lines;
    bill->discountValue = m_discountValue;
    bill->discountPct = m_discountPct;
    bill->heldAt = QDateTime::currentDateTime();
    return bill;
}

void CartState::hold()
{
    if (m_lines.isEmpty())
        return;
    m_held.append(parkCurrent());
    clear();
}

void CartState::recall(HeldBillPtr bill)
{
    // By value: the caller's reference may be the held list's own element, which the
    // removal below would free or the parking below would overwrite.
    if (!m_held.contains(bill))
        return;
    m_held.removeAll(bill);
    // The bill on screen is parked in turn, so recalling swaps the two and loses no lines.
    if (!m_lines.isEmpty())
        m_held.append(parkCurrent());
    m_lines = bill->lines;
    m_discountValue = bill->discountValue;
    m_discountPct = bill->discountPct;
    ++m_revision;
    emit changed();
}

void CartState::dropHeld(const HeldBillPtr& bill)
{
    if (m_held.removeAll(bill) > 0)
        emit changed();
}

} // namespace tovik
