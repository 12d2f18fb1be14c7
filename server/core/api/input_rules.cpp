/*
 * Brings typed phone numbers and e-mail addresses to one spelling, checks their shape and masks
 * them for display; the masking functions expect text that is already normalised.
 */
#include "input_rules.h"

#include <QRegularExpression>

namespace tovik::service {

QString InputRules::normalPhone(const QString& input, const QString& countryCode)
{
    static const QRegularExpression shape(QStringLiteral("^\\+?[0-9 \\-]{7,16}$"));
    const QString text = input.trimmed();
    if (!shape.match(text).hasMatch())
        return {};
    QString digits;
    for (QChar c : text) {
        if (c.isDigit())
            digits += c;
    }
    if (text.startsWith(QLatin1Char('+')))
        return digits;
    // Tested before the single 0: 00923001234567 gives 923001234567 here, while the next rule
    // would make it 920923001234567.
    if (digits.startsWith(QLatin1String("00")))
        return digits.mid(2);
    if (digits.startsWith(QLatin1Char('0')))
        return countryCode + digits.mid(1);
    // The length test is for a ten-digit local number that happens to begin with the code: with
    // 92, 9212345678 becomes 929212345678.
    if (digits.startsWith(countryCode) && digits.size() > 10)
        return digits;
    return countryCode + digits;
}

bool InputRules::validEmail(const QString& input)
{
    static const QRegularExpression shape(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return shape.match(input.trimmed()).hasMatch();
}

QString InputRules::normalEmail(const QString& input) { return input.trimmed().toLower(); }

QString InputRules::maskedPhone(const QString& normal)
{
    if (normal.size() <= 4)
        return normal;
    // 923001234567 has 12 digits, so 7 stars: +92*******567.
    return QLatin1Char('+') + normal.left(2) + QString(normal.size() - 5, QLatin1Char('*')) + normal.right(3);
}

QString InputRules::maskedEmail(const QString& normal)
{
    const qsizetype at = normal.indexOf(QLatin1Char('@'));
    if (at < 1)
        return normal;
    return normal.left(1) + QStringLiteral("***") + normal.mid(at);
}

} // namespace tovik::service
