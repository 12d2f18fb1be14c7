#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tovik::service {

struct SmsPackage {
    QString id;
    QString name;
    qint64 smsCount = 0;
    qint64 priceCents = 0;
};

// What the operator sells, from a JSON file they edit: the currency, the SMS packages and the
// accounts a shop may pay into by hand, with a note for the manual-payment screen. Read on
// every request, so an edit counts at once on every instance.
//
// {"currency": "PKR", "note": "...",
//  "packages": [{"id": "p500", "name": "500 SMS", "sms_count": 500, "price": 750}],
//  "accounts": [{"id": 1, "title": "Meezan Bank", "account_name": "...", "account_number": "...",
//                "iban": "...", "instructions": "..."}]}
struct SmsCatalogue {
    QString currency = QStringLiteral("PKR");
    QString note;
    QList<SmsPackage> packages;
    QJsonArray accounts; // as the tills get them

    std::optional<SmsPackage> package(const QString& id) const;
    bool hasAccount(qint64 id) const;

    // An empty path gives an empty catalogue. None, with the reason, when the file is unreadable
    // or not in the form above.
    static std::optional<SmsCatalogue> load(const QString& path, QString* error);
};

// 75000 cents as "750.00".
QString centsText(qint64 cents);

} // namespace tovik::service
