/*
 * Maps the report periods to labels and to millisecond bounds. periodBounds() turns the given
 * moment into a local date, picks the first and last day, and leaves the conversion to
 * customBounds(), so fixed and custom periods share one rule for where a day starts and ends.
 */
#include "core/receipt/report_period.h"

#include "core/format/date_format.h"

#include <QDateTime>

#include <utility>

namespace tovik {

QList<ReportPeriod> reportPeriods()
{
    return {ReportPeriod::Today, ReportPeriod::Yesterday, ReportPeriod::Week,
            ReportPeriod::Month, ReportPeriod::Year,      ReportPeriod::Custom};
}

QString periodLabel(ReportPeriod period)
{
    switch (period) {
    case ReportPeriod::Today:
        return QStringLiteral("Today");
    case ReportPeriod::Yesterday:
        return QStringLiteral("Yesterday");
    case ReportPeriod::Week:
        return QStringLiteral("7 days");
    case ReportPeriod::Month:
        return QStringLiteral("This month");
    case ReportPeriod::Year:
        return QStringLiteral("This year");
    case ReportPeriod::Custom:
        return QStringLiteral("Custom");
    }
    // Reached only by a value outside the enum, which gets an empty label.
    return {};
}

PeriodBounds customBounds(QDate from, QDate to)
{
    // The same swap is done in customLabel(), so the label and the bounds of a reversed pair
    // describe the same days.
    if (to < from)
        std::swap(from, to);
    return {dayRange(from).start, dayRange(to).end};
}

QString customLabel(QDate from, QDate to)
{
    if (to < from)
        std::swap(from, to);
    return from.toString(Qt::ISODate) + QStringLiteral(" to ") + to.toString(Qt::ISODate);
}

PeriodBounds periodBounds(ReportPeriod period, qint64 nowMs)
{
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs).toLocalTime().date();
    switch (period) {
    case ReportPeriod::Yesterday:
        return customBounds(today.addDays(-1), today.addDays(-1));
    case ReportPeriod::Week:
        // Six days back plus today makes seven: on the 15th the period runs from the 9th to the
        // 15th.
        return customBounds(today.addDays(-6), today);
    case ReportPeriod::Month:
        return customBounds(QDate(today.year(), today.month(), 1), today);
    case ReportPeriod::Year:
        return customBounds(QDate(today.year(), 1, 1), today);
    case ReportPeriod::Today:
    case ReportPeriod::Custom:
        break;
    }
    return customBounds(today, today);
}

} // namespace tovik
