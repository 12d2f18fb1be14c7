/*
 * Builds the texts of a credit reminder and a supplier order, and counts the SMS segments a text
 * takes. Both builders pass their figures through smsNumber, so numbers look alike in the two
 * messages and don't follow the system's locale. The functions keep no state and send nothing.
 */
#include "core/sms_text/sms_text.h"

#include <QLocale>

#include <cmath>

namespace tovik {

QString smsNumber(double value)
{
    // Round to two decimals first, then drop trailing zeros and a bare point.
    const double r = std::round(value * 100.0) / 100.0;
    QString s = QLocale::c().toString(std::abs(r), 'f', 2);
    const qsizetype dot = s.indexOf(u'.');
    QString whole = s.left(dot);
    QString frac = s.mid(dot + 1);
    while (frac.endsWith(u'0'))
        frac.chop(1);
    // Walks leftwards from the last three digits, so commas already inserted don't shift the
    // positions still to come: 1234567 becomes 1234,567 and then 1,234,567.
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, u',');
    // The sign is taken from the rounded value, so -0.004 comes out as 0 and not as -0.
    QString out = (r < 0 ? QStringLiteral("-") : QString()) + whole;
    if (!frac.isEmpty())
        out += u'.' + frac;
    return out;
}

QString creditReminderText(const QList<CreditBill>& bills, const QString& currency, const QString& customerName,
                           const QString& shopName, double balance)
{
    QString text = QStringLiteral("Dear ") + customerName + QStringLiteral(", your unpaid balance at ") + shopName
                   + QStringLiteral(" is ") + currency + u' ' + smsNumber(balance) + u'.';
    // At most three bills are spelled out; with five, the list ends in "and 2 more".
    const QList<CreditBill> shown = bills.mid(0, 3);
    if (!shown.isEmpty()) {
        QStringList parts;
        const QLocale en(QLocale::English, QLocale::UnitedStates);
        for (const CreditBill& b : shown)
            parts << b.label + QStringLiteral(" (") + en.toString(b.date, QStringLiteral("d MMM"))
                         + QStringLiteral(") ") + smsNumber(b.due);
        text += QStringLiteral(" Credit bills: ") + parts.join(QStringLiteral(", "));
        if (bills.size() > 3)
            text += QStringLiteral(" and ") + QString::number(bills.size() - 3) + QStringLiteral(" more");
        text += u'.';
    }
    return text + QStringLiteral(" Please pay at your earliest. Thank you.");
}

QString supplierOrderText(const QList<OrderItem>& items, const QString& shopName, const QString& supplierName)
{
    QString text = QStringLiteral("Hello ") + supplierName + QStringLiteral(", order request from ") + shopName
                   + QStringLiteral(":\n");
    int n = 0;
    for (const OrderItem& item : items)
        text += QString::number(++n) + QStringLiteral(". ") + item.name + QStringLiteral(" - ") + smsNumber(item.qty)
                + u' ' + item.unit + u'\n';
    return text + QStringLiteral("Please confirm and deliver. Thank you.");
}

int smsParts(const QString& text)
{
    const QList<uint> points = text.toUcs4();
    if (points.isEmpty())
        return 1;
    bool unicode = false;
    for (uint c : points)
        unicode = unicode || c > 127;
    const qsizetype n = points.size();
    const qsizetype single = unicode ? 70 : 160;
    const qsizetype part = unicode ? 67 : 153;
    if (n <= single)
        return 1;
    // Division rounded up: 161 plain characters give (161 + 152) / 153 = 2, and 307 give 3. The
    // smaller part size applies to the whole text once it exceeds a single message.
    return int((n + part - 1) / part);
}

} // namespace tovik
