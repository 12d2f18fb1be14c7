/*
 * Looks texts up in the standard phrase book, which `tr` consults only in Urdu.
 */
#include "core/i18n/translate.h"

#include "core/i18n/language.h"
#include "core/i18n/phrase_book.h"

namespace tovik {

QString trUr(const QString& text) { return PhraseBook::standard().translate(text); }

QString tr(const QString& text) { return isUrdu() ? trUr(text) : text; }

} // namespace tovik
