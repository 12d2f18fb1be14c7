/*
 * Turns stored cash rows into the texts, signs and colours a list view asks for. Nothing formatted
 * is kept, so after a language switch retranslate() only has to announce a change and the view
 * fetches the texts again through data(). isIn() decides the direction for sign, colour and InRole
 * alike, which keeps the three in agreement.
 */
#include "screens/cash_screen/cash_entry_model.h"

#include "core/db/cash_categories.h"
#include "core/format/date_format.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"

#include <QColor>
#include <QRegularExpression>

namespace tovik {
namespace {

const QColor kIn(0xFF16A34A);
const QColor kOut(0xFFDC2626);

// Anything but exactly "in", a missing type included, counts as money out.
bool isIn(const Row& r) { return r.value(QStringLiteral("type")).toString() == QLatin1String("in"); }

} // namespace

void CashEntryModel::setRows(const Rows& rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void CashEntryModel::retranslate()
{
    // Without rows the last index would be row -1, so nothing is announced.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
}

int CashEntryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant CashEntryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return tovik::tr(cashCategoryLabel(r.value(QStringLiteral("category")).toString()));
    case SubtitleRole: {
        QString line = isolate(fmtTime(qint64(num0(r.value(QStringLiteral("updated_at"))))));
        const QString note = r.value(QStringLiteral("note")).toString();
        if (!note.isEmpty()) {
            // Notes written by the system ("Invoice ... (Cash)") translate; a person's own stay.
            // Invoice numbers inside keep their order in a right-to-left line.
            static const QRegularExpression invoice(QStringLiteral("\\b(\\d{6}-[0-9A-Z]{3}-\\d{3,})\\b"));
            QString marked = note;
            // In "Invoice 123456-A1B-0042 (Cash)" the pattern finds 123456-A1B-0042, and \1 puts
            // it back inside the isolation. This comes before the translation, so tr() receives
            // the number already wrapped.
            marked.replace(invoice, isolate(QStringLiteral("\\1")));
            line += QStringLiteral("  ") + isolate(tovik::tr(marked));
        }
        return line;
    }
    case AmountRole:
        // The sign comes from the row's type, not from the stored amount.
        return isolate((isIn(r) ? QStringLiteral("+") : QStringLiteral("-"))
                       + money(num0(r.value(QStringLiteral("amount")))));
    case InRole:
        return isIn(r);
    case Qt::ForegroundRole:
        return isIn(r) ? kIn : kOut;
    case RowRole:
        return r;
    default:
        return {};
    }
}

} // namespace tovik
