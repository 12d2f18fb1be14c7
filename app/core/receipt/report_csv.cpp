/*
 * Turns a report record into CSV text: a block of summary figures, then a table of top products.
 * Figures are looked up by key and formatted by number(), while product names go through
 * csvField().
 */
#include "core/receipt/report_csv.h"

#include "core/db/app_db.h"

namespace tovik {
namespace {

QString number(const QVariant& v)
{
    // Integer types print without a fraction; anything else is read by num0() and written as
    // decimal text.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(v.toLongLong());
    default:
        return AppDb::decimalText(num0(v));
    }
}

} // namespace

QString csvField(const QString& text)
{
    QString s = text;
    static const QString kFormulaStarts = QStringLiteral("=+-@\t\r");
    if (!s.isEmpty() && kFormulaStarts.contains(s.front()))
        s.prepend(u'\'');
    // Quotes inside the text are doubled before the outer pair is added, so only inner ones are
    // escaped: =A"1 becomes "'=A""1".
    s.replace(u'"', QStringLiteral("\"\""));
    return u'"' + s + u'"';
}

QString reportCsv(const QString& periodLabel, const Row& report)
{
    const auto v = [&](const char* key) { return number(report.value(QString::fromLatin1(key))); };
    QString out;
    out += QStringLiteral("Period,") + periodLabel + u'\n';
    out += QStringLiteral("Bills,") + v("count") + u'\n';
    out += QStringLiteral("Sales,") + v("sales") + u'\n';
    out += QStringLiteral("Gross profit,") + v("gross_profit") + u'\n';
    out += QStringLiteral("Expenses,") + v("expenses") + u'\n';
    out += QStringLiteral("Net profit,") + v("net_profit") + u'\n';
    out += QStringLiteral("\nProduct,Qty,Revenue,Profit\n");
    for (const QVariant& item : report.value(QStringLiteral("top")).toList()) {
        const Row r = item.toMap();
        // Numbers bypass csvField(), so a loss keeps its leading minus without an apostrophe.
        out += csvField(r.value(QStringLiteral("name")).toString()) + u',' + number(r.value(QStringLiteral("qty")))
               + u',' + number(r.value(QStringLiteral("revenue"))) + u',' + number(r.value(QStringLiteral("profit")))
               + u'\n';
    }
    return out;
}

} // namespace tovik
