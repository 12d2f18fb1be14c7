#pragma once

#include <QDate>
#include <QString>

namespace tovik {

// The periods a report can cover; Custom runs from one chosen day to another.
enum class ReportPeriod { Today, Yesterday, Week, Month, Year, Custom };

// A period in milliseconds since the epoch, both ends included.
struct PeriodBounds {
    qint64 start = 0;
    qint64 end = 0;
    bool operator==(const PeriodBounds&) const = default;
};

// The chips in the order the screen shows them (Custom last).
QList<ReportPeriod> reportPeriods();
// The English label ("Today", "7 days", ...), also the key of the Urdu text.
QString periodLabel(ReportPeriod period);

// Local calendar days: a period starts at a local midnight and ends at the last millisecond
// of a local day, so days when the clocks change have their real length and "Yesterday" is
// always the calendar day before today. Custom answers today only; use customBounds.
PeriodBounds periodBounds(ReportPeriod period, qint64 nowMs);
// From the start of one day to the end of another; given the wrong way round, they swap.
PeriodBounds customBounds(QDate from, QDate to);
// "2026-12-01 to 2026-12-15": the label of a custom period in saved reports.
QString customLabel(QDate from, QDate to);

} // namespace tovik
