#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

namespace tovik {

// A date pattern (ICU letters: "EEE, dd MMM yyyy") bound to the display language: Urdu in
// Urdu, English otherwise, the default locale when the language's data is missing.
class DateFormatter {
public:
    explicit DateFormatter(const QString& pattern);

    QString format(const QDateTime& when) const;
    QString format(const QDate& day) const;
    QLocale locale() const { return m_locale; }
    // The pattern in Qt's own letters.
    QString qtPattern() const { return m_qtPattern; }

private:
    QLocale m_locale;
    QString m_qtPattern;
};

DateFormatter dateFmt(const QString& pattern);

// Local time of a time stamp as "dd MMM HH:mm".
QString fmtTime(qint64 msSinceEpoch);
// A date as "EEE, dd MMM yyyy".
QString fmtDate(const QDate& day);

// One local day in milliseconds, both ends included: local midnight to the last millisecond
// before the next local midnight, so a day when clocks change has its real length.
struct DayRange {
    qint64 start = 0;
    qint64 end = 0;
};
DayRange dayRange(const QDate& day);
DayRange dayRange(qint64 anyMsOnTheDay);

} // namespace tovik
