/*
 * Works out the tax of a bill: taxFor() spreads the bill discount over the lines in proportion to
 * their nets, takes each line's percentage from lineTaxRate() and rounds the sum.
 */
#include "core/cart/tax_rules.h"

#include "core/cart/cart_line.h"

#include <algorithm>
#include <cmath>

namespace tovik {

double roundCents(double value) { return std::round(value * 100.0) / 100.0; }

double lineTaxRate(const Row& product, double defaultRate)
{
    const QVariant taxable = product.value(QStringLiteral("taxable"));
    // A missing or null flag counts as taxable.
    if (taxable.isValid() && !taxable.isNull() && num0(taxable) == 0.0)
        return 0.0;
    bool ok = false;
    double rate = product.value(QStringLiteral("tax_rate")).toString().trimmed().toDouble(&ok);
    // Text such as nan or inf parses as a number, hence the finite test.
    if (!ok || !std::isfinite(rate))
        rate = defaultRate;
    return std::clamp(rate, 0.0, 100.0);
}

double taxFor(const QList<CartLine>& lines, bool inclusive, double billDiscount, double defaultRate)
{
    double sum = 0;
    for (const CartLine& line : lines)
        sum += line.net();
    // Also guards the division by sum below.
    if (!(sum > 0))
        return 0.0;
    double tax = 0;
    for (const CartLine& line : lines) {
        const double rate = lineTaxRate(line.product, defaultRate);
        if (!(rate > 0))
            continue;
        const double amount = line.net();
        // Nets of 60 and 40 with 10 off give shares of 54 and 36. At 20 percent the 54 contains 54
        // - 45 = 9 of tax when inclusive, or adds 10.80 otherwise.
        const double share = amount - amount / sum * billDiscount;
        tax += inclusive ? share - share / (1.0 + rate / 100.0) : share * rate / 100.0;
    }
    return roundCents(tax);
}

} // namespace tovik
