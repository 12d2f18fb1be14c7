#include "core/i18n/translate.h"

#include "core/i18n/language.h"

namespace tovik {

QString trUr(const QString& text)
{
    return text;
}

QString tr(const QString& text)
{
    return isUrdu() ? trUr(text) : text;
}

} // namespace tovik
