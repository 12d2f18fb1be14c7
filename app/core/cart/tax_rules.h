#pragma once

#include "core/db/db_util.h"

#include <QList>

namespace tovik {

struct CartLine;

// Round to cents: halves away from zero.
double roundCents(double value);

// The tax rate in percent of one product: 0 when it is not taxable, its own rate when that
// parses, else the shop's default; always within 0..100.
double lineTaxRate(const Row& product, double defaultRate);

// Tax of a set of lines after the bill discount is spread over them by amount; rounded to
// cents once for the whole bill. The cart and the stored sale both use it.
double taxFor(const QList<CartLine>& lines, bool inclusive, double billDiscount, double defaultRate);

} // namespace tovik
