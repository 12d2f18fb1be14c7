#pragma once

// Running totals of sales and sale lines per local month and per local year (sales also per local
// day), kept by triggers in
// the same transaction as the rows they count, so a long period's report reads a few thousand
// total rows instead of every sale line. They are derived data: built from the rows after the
// first open of a file that lacks them (derived_build.h) and never synchronised. Voided sales are not in them.
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tovik::totals {

// A period's label ("Y2026", "M2026-12") and the earliest and latest time of the rows counted in
// it. Labels come from the local time when a row was written; the report trusts only the bounds.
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
// widest kinds first ("Y" years, "M" months, "D" days; `kinds` says which are wanted), so a
// period of any length is a few hundred buckets and the rows of its two partial days.
Cover cover(const QList<Bucket>& buckets, qint64 fromMs, qint64 toMs, const char* kinds = "YMD");

// Creates the totals tables and their triggers when missing; new tables are filled from the rows
// already in the file after the open (derived_build.h), and read only once whole. Runs inside
// the caller's transaction.
void ensure(QSqlDatabase& db);

// What the rows meeting `where` (a condition on the alias s, i, p, m or c) add to the totals: the
// steps of the derived builds "report" (sales, lines), "days" (the day rows of sales, for totals
// of a build before them), "stock" (products, moves) and "cash".
QStringList fillSales(const QString& where);
QStringList fillSaleDays(const QString& where);
QStringList fillItems(const QString& where);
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
// A line's product id and name as the totals key them (missing ones as '').
QString itemKey(const QString& row);
QString monthOf(const QString& row);
// What a cash entry adds to the balance: its amount, negative when it goes out.
QString cashNet(const QString& row);
// The cash book's day totals are kept per UTC day of this many milliseconds.
inline constexpr qint64 kCashDayMs = 24LL * 3600 * 1000;
QString dayOf(const QString& row);

} // namespace tovik::totals
