#pragma once

#include <cmath>

namespace tovik {

// Wherever two amounts decide whether something is paid, owed, due back or settled, a
// difference of 0.004 or less counts as none. The extra sliver absorbs binary rounding
// (0.1 + 0.2 - 0.3 is not exactly 0).
constexpr double kMoneyTolerance = 0.004;
constexpr double kMoneySliver = 1e-9;

// True when the amount is none under that rule.
inline bool isNoAmount(double amount) { return std::abs(amount) <= kMoneyTolerance + kMoneySliver; }

// True when the amount is more than none (owed, due back, given).
inline bool isPositiveAmount(double amount) { return amount > kMoneyTolerance + kMoneySliver; }

} // namespace tovik
