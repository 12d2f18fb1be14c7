#pragma once

// Returns made on tills that did not see each other can give back more of a line than was sold.
// The money paid out stays in the cash book as it went; the sales and profit figures count
// each line back at most once: a line's returns in time order (then by id, so every till agrees)
// count until they reach the quantity sold, the rest counts nothing.
#include <QString>

namespace tovik::returns {

// SQL for the share (0 to 1) of return row `r` (a table alias of sale_returns) that counts in
// the figures: 1 for every return of a sale undone once, less for the part of a line beyond
// what was sold. A return whose line is not in the store (yet) counts whole.
QString countedShare(const QString& r);

// The same rule in C++ for the rows of one sale: `sold` the line's quantity, `before` what
// earlier returns of the line took back, `qty` this return's quantity.
double countedShare(double sold, double before, double qty);

// Quantities within this of each other count as equal.
inline constexpr double kQtyTolerance = 0.000000001;
// Each return is rounded to cents on its own, so returns that add up to a whole line may come
// to half a cent more per return than the line: that is no giving back twice.
inline constexpr double kCentRounding = 0.005;

} // namespace tovik::returns
