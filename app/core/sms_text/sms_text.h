#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace tovik {

// One open credit bill of a customer, newest first in the lists handed to the reminder.
struct CreditBill {
    QDateTime date;
    double due = 0;
    QString label; // a sale's invoice number
};

// One line of a supplier order.
struct OrderItem {
    QString name;
    double qty = 0;
    QString unit;
};

// Amounts and quantities in message texts: "#,##0.##" (1,234.5; 1,200).
QString smsNumber(double value);
QString creditReminderText(const QList<CreditBill>& bills, const QString& currency, const QString& customerName,
                           const QString& shopName, double balance);
QString supplierOrderText(const QList<OrderItem>& items, const QString& shopName, const QString& supplierName);
// SMS segments of a text, at least 1: 160/153 plain, 70/67 once any character is above 127;
// characters are code points.
int smsParts(const QString& text);

} // namespace tovik
