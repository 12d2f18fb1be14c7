/*
 * Formats amounts and quantities as receipt text, in fixed English notation that ignores the
 * system locale.
 */
#include "core/receipt/receipt_text.h"

#include <QLocale>

#include <cmath>

namespace tovik {

QString receiptMoney(double amount)
{
    const double cents = std::round(amount * 100.0); // std::round rounds halves away from zero
    static const QLocale c(QLocale::English, QLocale::UnitedStates);
    QString s = c.toString(std::abs(cents) / 100.0, 'f', 2);
    // An amount of -0.004 rounds to -0.0, which is not below zero, so it prints "0.00" without a
    // minus.
    return cents < 0 ? u'-' + s : s;
}

QString receiptQty(double qty)
{
    if (qty == std::floor(qty) && std::abs(qty) < 1e15)
        return QString::number(qint64(qty));
    return QString::number(qty, 'f', 3);
}

} // namespace tovik
