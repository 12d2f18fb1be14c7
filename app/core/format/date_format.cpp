/*
 * Turns dates and time stamps into display text and finds where a local day begins and ends.
 * dateFmt() picks a locale from the current language and rewrites the ICU pattern once; format()
 * then only applies the two. fmtTime() and fmtDate() build a fresh formatter on each call, so they
 * follow a language switch, while a kept DateFormatter stays in the language it was made in.
 */
#include "core/format/date_format.h"

#include "core/i18n/language.h"

namespace tovik {
namespace {

QLocale displayLocale()
{
    if (isUrdu()) {
        const QLocale ur(QLocale::Urdu, QLocale::Pakistan);
        // QLocale substitutes another locale when it has no data for the one asked for, so the
        // language is compared to notice that.
        return ur.language() == QLocale::Urdu ? ur : QLocale();
    }
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    return en.language() == QLocale::English ? en : QLocale();
}

// ICU pattern letters to Qt's. Letters Qt would read differently are quoted.
QString toQtPattern(const QString& icu)
{
    QString out;
    qsizetype i = 0;
    while (i < icu.size()) {
        const QChar c = icu.at(i);
        if (c == QLatin1Char('\'')) {
            const qsizetype close = icu.indexOf(QLatin1Char('\''), i + 1);
            // Quoted text is copied with its quotes, which Qt reads the same way; without a
            // closing quote the rest of the pattern is copied.
            const qsizetype end = close < 0 ? icu.size() : close + 1;
            out += icu.mid(i, end - i);
            i = end;
            continue;
        }
        qsizetype run = 1;
        while (i + run < icu.size() && icu.at(i + run) == c)
            ++run;
        const char l = c.unicode() < 128 ? static_cast<char>(c.unicode()) : 0;
        switch (l) {
        case 'E':
            out += run >= 4 ? QStringLiteral("dddd") : QStringLiteral("ddd");
            break;
        case 'y':
            out += run == 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
            break;
        case 'a':
            out += QStringLiteral("AP");
            break;
        case 'S':
            out += run >= 3 ? QStringLiteral("zzz") : QStringLiteral("z");
            break;
        case 'd':
        case 'M':
        case 'H':
        case 'h':
        case 'm':
        case 's':
            out += icu.mid(i, run);
            break;
        default:
            if (c.isLetter())
                out += QLatin1Char('\'') + icu.mid(i, run) + QLatin1Char('\'');
            else
                out += icu.mid(i, run);
        }
        i += run;
    }
    return out;
}

} // namespace

DateFormatter::DateFormatter(const QString& pattern) : m_locale(displayLocale()), m_qtPattern(toQtPattern(pattern)) {}

QString DateFormatter::format(const QDateTime& when) const { return m_locale.toString(when, m_qtPattern); }

QString DateFormatter::format(const QDate& day) const { return m_locale.toString(day, m_qtPattern); }

DateFormatter dateFmt(const QString& pattern) { return DateFormatter(pattern); }

QString fmtTime(qint64 msSinceEpoch)
{
    return dateFmt(QStringLiteral("dd MMM HH:mm")).format(QDateTime::fromMSecsSinceEpoch(msSinceEpoch).toLocalTime());
}

QString fmtDate(const QDate& day) { return dateFmt(QStringLiteral("EEE, dd MMM yyyy")).format(day); }

DayRange dayRange(const QDate& day)
{
    // startOfDay() gives the first moment that exists even if midnight is skipped. On a 23-hour
    // day the two ends lie 82,799,999 ms apart instead of 86,399,999.
    const qint64 start = day.startOfDay().toMSecsSinceEpoch();
    const qint64 next = day.addDays(1).startOfDay().toMSecsSinceEpoch();
    return {start, next - 1};
}

DayRange dayRange(qint64 anyMsOnTheDay)
{
    return dayRange(QDateTime::fromMSecsSinceEpoch(anyMsOnTheDay).toLocalTime().date());
}

} // namespace tovik
