#pragma once

// Running totals of sales and sale lines per local year, quarter, month and day, kept by triggers
// in the same transaction as the rows they count, so a report of any period reads a few hundred
// buckets and the rows of its two partial days instead of every sale line. They are derived data:
// built from the rows after the first open of a file that lacks them (derived_build.h) and never
// synchronised. Voided sales are not in them.
#include <QList>

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

namespace tovik::totals {

// A period's label ("A" for all time, "Y2026", "Q2026-4", "M2026-12", "D2026-12-19") and the earliest and latest time
// of the rows counted in it. Labels come from the local time when a row was written; the report trusts only the bounds.
struct Bucket {
    QString period;
    qint64 minMs = 0;
    qint64 maxMs = 0;
};

struct Range {
    qint64 from = 0;
    qint64 to = 0; // inclusive
    bool operator==(const Range&) const = default;
};

// How a report period is read: buckets lying wholly inside it and apart from each other, whose
// rows are counted from the totals, and the rest of the period, read row by row.
struct Cover {
    QStringList periods; // in time order; empty: all of the period is read row by row
    QList<Range> raw;
};

// Buckets whose rows lie within [from, to] and whose bounds hold no row of another bucket of
// their kind (a changed time zone can make labels overlap; such buckets are never used), the
// widest kinds first ("Y" years, "Q" quarters, "M" months, "D" days; `kinds` says which are wanted), so a
// period of any length is a few hundred buckets and the rows of its two partial days ("A" is all
// time).
Cover cover(const QList<Bucket>& buckets, qint64 fromMs, qint64 toMs, const char* kinds = "AYQMD");

// One bucket of a line plan, added (sign 1) or taken off (sign -1).
struct Part {
    QString period;
    int sign = 1;
    bool operator==(const Part&) const = default;
};

// Lines read one by one over a stretch of time, added or taken off.
struct Span {
    qint64 from = 0;
    qint64 to = 0; // inclusive
    int sign = 1;
    bool operator==(const Span&) const = default;
};

struct Plan {
    QList<Part> parts;
    QList<Span> raw;
};

// Ways to sum a period's lines: the first is its cover; the others take a year or month that
// an end of the period cuts through whole and take off, by its own cover, what lies outside
// the period ("15 Feb to today" is this year less January and 1 to 14 February).
QList<Plan> plans(const QList<Bucket>& buckets, qint64 fromMs, qint64 toMs);
// The plan with the fewest rows to sum, given each bucket's rows and each span's lines.
qsizetype cheapest(const QList<Plan>& candidates, const std::function<double(const QString&)>& bucketRows,
                   const std::function<double(const Span&)>& rawRows);

// Creates the totals tables and their triggers when missing; new tables are filled from the rows
// already in the file after the open (derived_build.h), and read only once whole. Runs inside
// the caller's transaction.
void ensure(QSqlDatabase& db);

// What the rows meeting `where` (a condition on the alias s, i, p, m or c) add to the totals: the
// steps of the derived builds "report" (sales, lines), "stock" (products, moves) and "cash".
QStringList fillSales(const QString& where);
QStringList fillLines(const QString& where);
QStringList fillProducts(const QString& where);
QStringList fillMoves(const QString& where);
QStringList fillCash(const QString& where);

QList<Bucket> buckets(QSqlDatabase& db);

// What one row of `row` (a table alias) adds to the totals, as a list of SQL values; sign "-"
// takes it off. Sales: n, total, discount, owed, tax, tax_in_price. Lines: n, qty, revenue,
// profit. The report reads rows outside the totals with the same expressions.
QString saleValues(const QString& row, const char* sign = "");
QString itemValues(const QString& row, const char* sign = "");
QString cashierOf(const QString& row);
// A line's key in totals_keys ("... AS k"): its product id and name, missing ones as ''.
QString lineKeyOf(const QString& row);
QString monthOf(const QString& row);
// What a cash entry adds to the balance: its amount, negative when it goes out.
QString cashNet(const QString& row);
// The cash book's day totals are kept per UTC day of this many milliseconds.
inline constexpr qint64 kCashDayMs = 24LL * 3600 * 1000;
QString dayOf(const QString& row);

} // namespace tovik::totals
