/*
 * Turns the day's sale rows into list texts, amounts and marks, and sums them into a count and
 * takings. The model keeps the rows as setRows() got them, and data() works out each role from the
 * row on every call, so nothing derived is cached. That is why retranslate() only has to make the
 * views ask again.
 */
#include "screens/sales_screen/sale_list_model.h"

#include "core/format/date_format.h"
#include "core/format/money_tolerance.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"

#include <QColor>
#include <QFont>

namespace tovik {
namespace {

const QColor kVoidRed(0xFFDC2626);

QString str(const Row& r, const char* key) { return r.value(QString::fromLatin1(key)).toString(); }
double num(const Row& r, const char* key) { return num0(r.value(QString::fromLatin1(key))); }
bool voided(const Row& r) { return num(r, "voided") > 0; }
bool undoneTwice(const Row& r) { return num(r, "undone_twice") > 0; }

} // namespace

DayTakings dayTakings(const Rows& sales)
{
    DayTakings t;
    for (const Row& s : sales) {
        if (voided(s))
            continue;
        ++t.count;
        // The key's presence decides, not its value: a counted_returned of 0 is used as 0 and
        // "returned" is ignored. With total 500, returned 200 and counted_returned 100 the sale
        // adds 400.
        const bool counted = s.contains(QStringLiteral("counted_returned"));
        t.amount += num(s, "total") - num(s, counted ? "counted_returned" : "returned");
    }
    return t;
}

void SaleListModel::setRows(const Rows& rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void SaleListModel::retranslate()
{
    // On an empty list the last row would be -1, so nothing is announced.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
}

// The list is flat: a valid parent is a sale, and a sale has no children.
int SaleListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QString SaleListModel::title(const Row& sale)
{
    QString t = isolate(str(sale, "invoice_no")) + QStringLiteral("  ");
    const QString customer = str(sale, "customer_name");
    if (!customer.isEmpty())
        t += isolate(customer);
    if (voided(sale))
        t += QStringLiteral("  ") + tovik::tr(QStringLiteral("(VOID)"));
    return t;
}

QString SaleListModel::subtitle(const Row& sale)
{
    // Composed in English, piece by piece between bullets, so each piece translates whole.
    QStringList parts{isolate(fmtTime(qint64(num(sale, "updated_at")))), tovik::tr(str(sale, "payment_method"))};
    // Returns play no part here: total 500 and paid 300 give a credit of 200, even when 50 came
    // back.
    const double owed = num(sale, "total") - num(sale, "paid");
    if (isPositiveAmount(owed))
        parts << tovik::tr(QStringLiteral("credit ") + isolate(money(owed)));
    const double returned = num(sale, "returned");
    if (isPositiveAmount(returned))
        parts << tovik::tr(QStringLiteral("returned ") + isolate(money(returned)));
    return parts.join(QStringLiteral("  •  "));
}

QString SaleListModel::undoneTwiceText() { return tovik::tr(QStringLiteral("returned on two tills: check the cash")); }

QVariant SaleListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& sale = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return title(sale);
    case SubtitleRole:
        return subtitle(sale);
    case AmountRole:
        return money(num(sale, "total"));
    case VoidedRole:
        return voided(sale);
    case UndoneTwiceRole:
        return undoneTwice(sale);
    case Qt::ToolTipRole:
        return undoneTwice(sale) ? QVariant(undoneTwiceText()) : QVariant();
    case RowRole:
        return sale;
    case Qt::ForegroundRole:
        // An empty answer leaves the view's own colour in place.
        return voided(sale) ? QVariant(kVoidRed) : QVariant();
    case Qt::FontRole:
        if (voided(sale)) {
            QFont f;
            f.setStrikeOut(true);
            return f;
        }
        return {};
    default:
        return {};
    }
}

} // namespace tovik
