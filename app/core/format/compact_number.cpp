#include "core/format/compact_number.h"

#include "core/i18n/language.h"

#include <QLocale>

#include <cmath>
#include <iterator>

namespace tovik {
namespace {

struct Unit {
    double size;
    const char16_t* suffix;
};

// Suffixes carry their own separator: English joins "1.2K", Urdu writes "1.2 ہزار".
constexpr Unit kEnglish[] = {{1e3, u"K"}, {1e6, u"M"}, {1e9, u"B"}, {1e12, u"T"}};
constexpr Unit kUrdu[] = {
    {1e3, u"\u00a0ہزار"}, {1e5, u"\u00a0لاکھ"}, {1e7, u"\u00a0کروڑ"}, {1e9, u"\u00a0ارب"}, {1e11, u"\u00a0کھرب"}};

// Two significant digits below 10, whole numbers from 10 on.
double roundShort(double v)
{
    if (v >= 10)
        return std::round(v);
    if (v == 0)
        return 0;
    const double digits = 1 - std::floor(std::log10(v));
    const double scale = std::pow(10.0, digits);
    return std::round(v * scale) / scale;
}

QString plain(double v)
{
    // Up to the digits roundShort keeps, without trailing zeros.
    QString s = QString::number(v, 'f', v >= 10 ? 0 : 6);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    return s;
}

template <std::size_t N> QString shortForm(double a, const Unit (&units)[N])
{
    int pick = -1;
    for (int i = 0; i < int(N); ++i)
        if (a >= units[i].size)
            pick = i;
    double shown = roundShort(pick < 0 ? a : a / units[pick].size);
    // 999.7 rounds to 1000: that is "1K", not "1000"; likewise at the top of each unit.
    while (pick + 1 < int(N) && (pick < 0 ? shown : shown * units[pick].size) >= units[pick + 1].size) {
        ++pick;
        shown = roundShort(a / units[pick].size);
    }
    return pick < 0 ? plain(shown) : plain(shown) + QStringView(units[pick].suffix).toString();
}

} // namespace

QString compactNumber(double value, bool urdu)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    const double a = std::abs(value);
    const QString body = urdu ? shortForm(a, kUrdu) : shortForm(a, kEnglish);
    return value < 0 && body != QStringLiteral("0") ? QStringLiteral("-") + body : body;
}

QString compactNumber(double value) { return compactNumber(value, isUrdu()); }

} // namespace tovik
