#pragma once

#include "core/db/db_util.h"

#include <QDate>
#include <QDateTime>

namespace tovik {

class Session;

// What the cash book says about one day, for the printed day summary.
struct DaySummary {
    QDate day;
    double opening = 0;
    double in = 0;
    double out = 0;
    double closing = 0;
    Rows byCategory; // "type", "category", "amount" (cashByCategory)
    int salesCount = 0;
    double takings = 0;
    QDateTime printedAt;
};

// The day summary on the receipt roll of "paper_mm", as a one-page PDF as long as its
// content: opening balance, money in and out by category, closing balance, the day's sales
// and takings. Fixed texts follow the display language.
QByteArray buildDaySummary(const Session& session, const DaySummary& summary);

} // namespace tovik
