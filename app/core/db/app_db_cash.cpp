// The cash book.
#include "core/db/app_db.h"
#include "core/db/report_totals.h"

namespace tovik {

void AppDb::addCash(const QString& category, bool isIn, const QString& note, double amount)
{
    _insert("cash_entries", _cashRow(isIn, category, amount, note, _now()));
    _bump();
}

Rows AppDb::cashEntries(qint64 fromMs, qint64 toMs)
{
    return select(QStringLiteral("SELECT * FROM cash_entries WHERE updated_at BETWEEN ? AND ? "
                                 "ORDER BY updated_at DESC"),
                  {fromMs, toMs});
}

Row AppDb::cashSummary(qint64 fromMs, qint64 toMs)
{
    // The opening balance: the day sums before the day of `from`, then that day's entries
    // before it one by one. (SQLite's division truncates, so a day number below 1 would also
    // hold times before 1970; such a `from` sums the entries themselves, as does any while the
    // day sums of an older file are still being built.)
    const qint64 day = fromMs / totals::kCashDayMs;
    const QString net = totals::cashNet(QStringLiteral("c"));
    const std::optional<Row> before =
        day >= 1 && derivedReady("cash")
            ? selectOne(QStringLiteral("SELECT COALESCE((SELECT SUM(net) FROM totals_cash WHERE day < ?), 0) + "
                                       "COALESCE((SELECT SUM(%1) FROM cash_entries c WHERE c.updated_at >= ? AND "
                                       "c.updated_at < ?), 0) AS v")
                            .arg(net),
                        {day, day * totals::kCashDayMs, fromMs})
            : selectOne(QStringLiteral("SELECT SUM(%1) AS v FROM cash_entries c WHERE c.updated_at < ?").arg(net),
                        {fromMs});
    const std::optional<Row> during =
        selectOne(QStringLiteral("SELECT SUM(CASE WHEN type = 'in' THEN amount ELSE 0 END) AS i, "
                                 "SUM(CASE WHEN type = 'out' THEN amount ELSE 0 END) AS o "
                                 "FROM cash_entries WHERE updated_at BETWEEN ? AND ?"),
                  {fromMs, toMs});
    const double opening = num0(before->value(QStringLiteral("v")));
    const double in = num0(during->value(QStringLiteral("i")));
    const double out = num0(during->value(QStringLiteral("o")));
    return Row{{QStringLiteral("opening"), opening},
               {QStringLiteral("in"), in},
               {QStringLiteral("out"), out},
               {QStringLiteral("closing"), opening + in - out}};
}

} // namespace tovik
