/*
 * Adds up a parked bill's line nets, giving 0 without lines.
 */
#include "core/cart/held_bill.h"

namespace tovik {

double HeldBill::total() const
{
    double sum = 0;
    for (const CartLinePtr& line : lines)
        sum += line->net();
    return sum;
}

} // namespace tovik
