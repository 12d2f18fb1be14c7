/*
 * Builds display strings for settings values: it fills placeholders in an English text before
 * translating it, names print modes, and turns a typed tax rate into decimal text. The functions
 * keep no state, and an unknown print mode falls through to the dialog wording.
 */
#include "screens/settings_screen/settings_texts.h"

#include "core/db/app_db.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"

#include <cmath>

namespace tovik {

QString trValues(const QString& english, const QStringList& values)
{
    // One pass, so a value holding "%2" stays as it is.
    QString en;
    for (qsizetype i = 0; i < english.size(); ++i) {
        const QChar c = english[i];
        // Only one digit is read, so "%12" means %1 followed by "2". A number without a value,
        // such as %0, or %3 with two values, stays in the text as it stands.
        if (c == u'%' && i + 1 < english.size() && english[i + 1].isDigit()) {
            const int n = english[i + 1].digitValue();
            if (n >= 1 && n <= values.size()) {
                en += values[n - 1];
                ++i;
                continue;
            }
        }
        en += c;
    }
    // The filled text is what gets translated, so each value has to be found again afterwards to
    // be isolated.
    QString out = tovik::tr(en);
    qsizetype from = 0;
    for (const QString& v : values) {
        if (v.isEmpty())
            continue;
        const qsizetype at = out.indexOf(v, from);
        if (at < 0)
            continue;
        out.replace(at, v.size(), isolate(v));
        // Skips the value and the two characters isolate() adds, so in "5 of 5" the second value
        // matches its own place.
        from = at + v.size() + 2;
    }
    return out;
}

QString printMethodLabel(const QString& mode)
{
    if (mode == QLatin1String("direct"))
        return QStringLiteral("Windows printer, no dialog");
    if (mode == QLatin1String("bluetooth"))
        return QStringLiteral("Bluetooth thermal printer");
    return QStringLiteral("Ask every time (system print dialog)");
}

QString labelMethodLabel(const QString& mode)
{
    if (mode == QLatin1String("direct"))
        return QStringLiteral("Windows printer");
    if (mode == QLatin1String("bluetooth"))
        return QStringLiteral("Bluetooth printer");
    return QStringLiteral("print dialog");
}

QString taxRateText(const QString& typed)
{
    const QString t = typed.trimmed();
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (t.isEmpty() || !ok || !std::isfinite(v))
        return QStringLiteral("0");
    return AppDb::decimalText(v);
}

} // namespace tovik
