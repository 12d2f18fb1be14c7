#pragma once

#include "core/db/db_util.h"

#include <memory>

namespace tovik {

// One line of the bill. `product` is the row as it was when the line was made.
struct CartLine {
    Row product;
    double qty = 1;
    double price = 0;
    double discountValue = 0;
    bool discountPct = false;

    static CartLine fromProduct(const Row& product);

    QString id() const;
    double gross() const { return qty * price; }
    // The entered discount as an amount, never below 0 nor above the gross.
    double lineDiscount() const;
    double net() const { return gross() - lineDiscount(); }
};

using CartLinePtr = std::shared_ptr<CartLine>;

} // namespace tovik
