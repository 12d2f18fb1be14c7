// The cash book.
#include "core/db/app_db.h"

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
    const std::optional<Row> before =
        selectOne(QStringLiteral("SELECT SUM(CASE WHEN type = 'in' THEN amount ELSE -amount END) AS v "
                                 "FROM cash_entries WHERE updated_at < ?"),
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
