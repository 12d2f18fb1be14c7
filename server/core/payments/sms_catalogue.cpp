/*
 * Reads the operator's JSON file into a catalogue and refuses the whole file at the first bad
 * entry, so callers never get half a price list. load() fills one catalogue step by step and uses
 * its own lookups, package() and hasAccount(), on what is already in it to find duplicates. Money
 * is turned into whole cents here, and centsText() turns it back into text.
 */
#include "sms_catalogue.h"

#include <QFile>
#include <QJsonDocument>

#include <cmath>

namespace tovik::service {

QString centsText(qint64 cents)
{
    // The remainder is padded to two digits: 75005 gives 750 and 5, shown as "750.05".
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

std::optional<SmsPackage> SmsCatalogue::package(const QString& id) const
{
    for (const SmsPackage& p : packages)
        if (p.id == id)
            return p;
    return std::nullopt;
}

bool SmsCatalogue::hasAccount(qint64 id) const
{
    for (const QJsonValue& a : accounts)
        if (a.toObject().value(QStringLiteral("id")).toInteger(-1) == id)
            return true;
    return false;
}

namespace {

// Lets the file write an id as text or as a whole number: 5 and "5" both become "5", and so count
// as duplicates. A fraction such as 5.5, or another type, gives an empty text, which load()
// refuses.
QString idText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble() && v.toDouble() == std::floor(v.toDouble()))
        return QString::number(v.toInteger());
    return {};
}

} // namespace

std::optional<SmsCatalogue> SmsCatalogue::load(const QString& path, QString* error)
{
    SmsCatalogue out;
    if (path.isEmpty())
        return out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the SMS packages file ") + path;
        return std::nullopt;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    const auto bad = [&](const QString& why) {
        *error = path + QStringLiteral(": ") + why;
        return std::nullopt;
    };
    if (!doc.isObject())
        return bad(QStringLiteral("not a JSON object"));
    const QJsonObject root = doc.object();
    // A missing currency keeps the default, but one that is present and not a text becomes empty
    // and is refused below.
    if (root.contains(QStringLiteral("currency")))
        out.currency = root.value(QStringLiteral("currency")).toString();
    if (out.currency.isEmpty())
        return bad(QStringLiteral("\"currency\" must be a text"));
    out.note = root.value(QStringLiteral("note")).toString();
    for (const QJsonValue& v : root.value(QStringLiteral("packages")).toArray()) {
        const QJsonObject p = v.toObject();
        SmsPackage pkg;
        pkg.id = idText(p.value(QStringLiteral("id")));
        pkg.name = p.value(QStringLiteral("name")).toString();
        pkg.smsCount = p.value(QStringLiteral("sms_count")).toInteger();
        // A missing price, or one written as text, reads as -1 and fails the check below. A price
        // of 750 becomes 75000 cents.
        const double price = p.value(QStringLiteral("price")).toDouble(-1);
        pkg.priceCents = std::llround(price * 100);
        if (pkg.id.isEmpty() || pkg.name.isEmpty() || pkg.smsCount <= 0 || price <= 0 || out.package(pkg.id))
            return bad(QStringLiteral("every package needs a unique \"id\", a \"name\", \"sms_count\" > 0 and "
                                      "\"price\" > 0"));
        out.packages.append(pkg);
    }
    for (const QJsonValue& v : root.value(QStringLiteral("accounts")).toArray()) {
        const QJsonObject a = v.toObject();
        // The fallback of -1 stands for a missing or fractional id. Refusing negative ids keeps it
        // from ever matching a real account.
        const qint64 id = a.value(QStringLiteral("id")).toInteger(-1);
        if (id < 0 || out.hasAccount(id) || a.value(QStringLiteral("title")).toString().isEmpty()
            || a.value(QStringLiteral("account_number")).toString().isEmpty())
            return bad(QStringLiteral("every account needs a unique whole \"id\", a \"title\" and an "
                                      "\"account_number\""));
        // Only the members named here are copied, so other members in the operator's file do not
        // reach the tills. Absent optional ones become empty texts.
        QJsonObject shown;
        shown.insert(QStringLiteral("id"), id);
        for (const char* key : {"title", "account_name", "account_number", "iban", "instructions"})
            shown.insert(QLatin1String(key), a.value(QLatin1String(key)).toString());
        out.accounts.append(shown);
    }
    return out;
}

} // namespace tovik::service
