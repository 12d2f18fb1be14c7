#include "core/cart/cart_line.h"

#include <algorithm>

namespace tovik {

CartLine CartLine::fromProduct(const Row& product)
{
    CartLine line;
    line.product = product;
    // A negative stored price would break the discount clamping; such a line starts at 0.
    line.price = std::max(0.0, num0(product.value(QStringLiteral("sale_price"))));
    return line;
}

QString CartLine::id() const { return product.value(QStringLiteral("id")).toString(); }

double CartLine::lineDiscount() const
{
    const double g = gross();
    const double d = discountPct ? g * discountValue / 100.0 : discountValue;
    return std::clamp(d, 0.0, std::max(0.0, g));
}

} // namespace tovik
