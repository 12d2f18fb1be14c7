/*
 * Holds one language code for the whole process; only the exact code "ur" counts as Urdu.
 */
#include "core/i18n/language.h"

namespace tovik {
namespace {
QString g_language = QStringLiteral("en");
}

QString currentLanguage() { return g_language; }

void setCurrentLanguage(const QString& code) { g_language = code; }

bool isUrdu() { return g_language == QLatin1String("ur"); }

} // namespace tovik
