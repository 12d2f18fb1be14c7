#pragma once

#include <QString>

namespace tovik {

// "#,##0.00", rounded to cents half away from zero.
QString receiptMoney(double amount);
// Whole quantities without decimals, others with three.
QString receiptQty(double qty);

} // namespace tovik
