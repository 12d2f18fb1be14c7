/*
 * Turns cash category keys into English labels and lists the keys for money in and money out. The
 * lists hold keys, not labels, so their entries go through cashCategoryLabel to become text. The
 * keys sale, refund, credit_received and supplier_payment have labels but are in neither list.
 */
#include "core/db/cash_categories.h"

#include <QHash>

namespace tovik {

QString cashCategoryLabel(const QString& category)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("sale"), QStringLiteral("Sale")},
        {QStringLiteral("refund"), QStringLiteral("Refund (voided sale)")},
        {QStringLiteral("credit_received"), QStringLiteral("Credit received")},
        {QStringLiteral("supplier_payment"), QStringLiteral("Supplier payment")},
        {QStringLiteral("purchase"), QStringLiteral("Stock purchase")},
        {QStringLiteral("capital"), QStringLiteral("Capital / owner deposit")},
        {QStringLiteral("other_income"), QStringLiteral("Other income")},
        {QStringLiteral("expense"), QStringLiteral("Expense")},
        {QStringLiteral("salary"), QStringLiteral("Salary")},
        {QStringLiteral("rent"), QStringLiteral("Rent")},
        {QStringLiteral("utility"), QStringLiteral("Utility bills")},
        {QStringLiteral("withdrawal"), QStringLiteral("Owner withdrawal")},
    };
    // An unknown key comes back unchanged, so a key added to a list without a label here shows up
    // raw. Matching is case-sensitive: "rent" gives "Rent".
    return labels.value(category, category);
}

QStringList cashCategoriesIn() { return {QStringLiteral("capital"), QStringLiteral("other_income")}; }

QStringList cashCategoriesOut()
{
    return {QStringLiteral("expense"), QStringLiteral("purchase"), QStringLiteral("salary"),
            QStringLiteral("rent"),    QStringLiteral("utility"),  QStringLiteral("withdrawal")};
}

} // namespace tovik
