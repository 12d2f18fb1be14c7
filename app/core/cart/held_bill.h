#pragma once

#include "core/cart/cart_line.h"

#include <QDateTime>
#include <QList>

#include <memory>

namespace tovik {

// A bill parked to serve another customer first.
struct HeldBill {
    QList<CartLinePtr> lines;
    double discountValue = 0;
    bool discountPct = false;
    QDateTime heldAt;

    // Sum of the line nets; the bill discount and tax are not applied.
    double total() const;
};

using HeldBillPtr = std::shared_ptr<HeldBill>;

} // namespace tovik
