#include "core/format/number_format.h"

#include <cmath>

namespace tovik {
namespace {

// Inserts "," every three digits from the right of a run of digits.
QString grouped(const QString& digits)
{
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits.at(i);
    }
    return out;
}

} // namespace

QString money(double amount)
{
    if (!std::isfinite(amount))
        return QStringLiteral("0.00");
    // std::round rounds half away from zero, as the money pattern does.
    const double cents = std::round(amount * 100.0);
    if (cents == 0.0)
        return QStringLiteral("0.00"); // never "-0.00"
    const QString digits = QString::number(std::fabs(cents), 'f', 0).rightJustified(3, QLatin1Char('0'));
    const QString whole = digits.left(digits.size() - 2);
    const QString fraction = digits.right(2);
    return (cents < 0 ? QStringLiteral("-") : QString()) + grouped(whole) + QLatin1Char('.') + fraction;
}

QString qtyText(double quantity)
{
    if (!std::isfinite(quantity))
        return QStringLiteral("0");
    if (std::floor(quantity) == quantity)
        return QString::number(quantity == 0.0 ? 0.0 : quantity, 'f', 0);
    return QString::number(quantity, 'f', 3);
}

double parseNum(const std::optional<QString>& text)
{
    QString s = text.value_or(QString()).trimmed();
    s.remove(QLatin1Char(','));
    if (s.isEmpty())
        return 0.0;
    // Only digits, one point and a leading sign: no exponents, "inf" or "nan".
    bool point = false;
    bool digit = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isDigit() && c.unicode() < 128)
            digit = true;
        else if (c == QLatin1Char('.') && !point)
            point = true;
        else if ((c == QLatin1Char('-') || c == QLatin1Char('+')) && i == 0)
            continue;
        else
            return 0.0;
    }
    if (!digit)
        return 0.0;
    bool ok = false;
    const double v = s.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

} // namespace tovik
