#pragma once

#include <QString>

#include <optional>

namespace tovik {

// "#,##0.00" with English symbols, cents rounded half away from zero: 1234.5 -> "1,234.50".
QString money(double amount);

// Whole numbers without decimals ("12"), anything else with exactly three ("2.500").
QString qtyText(double quantity);

// Forgiving number input: blanks around and every "," are ignored; anything that is not a
// plain decimal number (or is not finite) gives 0.
double parseNum(const std::optional<QString>& text);

} // namespace tovik
