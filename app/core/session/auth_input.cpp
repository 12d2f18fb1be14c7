/*
 * Checks only the shape of typed contact details, against patterns compiled once per process.
 */
#include "core/session/auth_input.h"

#include <QRegularExpression>

namespace tovik {

bool validMobile(const QString& text)
{
    // Spaces and hyphens count towards the 7 to 16 characters.
    static const QRegularExpression re(QStringLiteral("^\\+?[0-9 \\-]{7,16}$"));
    return re.match(text.trimmed()).hasMatch();
}

bool validEmail(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return re.match(text.trimmed()).hasMatch();
}

} // namespace tovik
