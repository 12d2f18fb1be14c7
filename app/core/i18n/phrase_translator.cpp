#include "core/i18n/phrase_translator.h"

#include "core/i18n/language.h"
#include "core/i18n/translate.h"

namespace tovik {

QString PhraseTranslator::translate(const char*, const char* sourceText, const char*, int) const
{
    if (!isUrdu() || !sourceText)
        return {};
    const QString source = QString::fromUtf8(sourceText);
    // Qt's own texts carry "&" mnemonics; look them up without the marker.
    QString key = source;
    key.remove(QLatin1Char('&'));
    const QString out = trUr(key);
    return out == key ? QString() : out;
}

} // namespace tovik
