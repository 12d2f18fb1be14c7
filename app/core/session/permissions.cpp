/*
 * Holds the fixed permission and role tables and the text conversions around staff access. Roles
 * refer to permissions by name, so a renamed permission has to change in both tables. Stored role
 * names are matched against the role table, and PINs are turned into salted digests.
 */
#include "core/session/permissions.h"

#include <QCryptographicHash>

namespace tovik {

const QList<PermissionInfo>& permissionTable()
{
    // Built on the first call and kept until the program exits, so callers may hold the returned
    // reference.
    static const QList<PermissionInfo> table = {
        {QStringLiteral("sell"), QStringLiteral("Make sales"),
         QStringLiteral("Open the sell screen, see products and sales history")},
        {QStringLiteral("discount"), QStringLiteral("Give discounts"),
         QStringLiteral("Use the discount box on a bill")},
        {QStringLiteral("price_edit"), QStringLiteral("Change item prices"),
         QStringLiteral("Edit the price of an item while selling")},
        {QStringLiteral("void"), QStringLiteral("Void sales"), QStringLiteral("Cancel a completed sale and refund it")},
        {QStringLiteral("products"), QStringLiteral("Add / edit products"),
         QStringLiteral("Create, change and delete products")},
        {QStringLiteral("cost"), QStringLiteral("See cost price & profit"),
         QStringLiteral("Cost, margin and profit figures")},
        {QStringLiteral("stock"), QStringLiteral("Receive stock"), QStringLiteral("Record purchases from suppliers")},
        {QStringLiteral("customers"), QStringLiteral("Manage customers"),
         QStringLiteral("Customer list, credit and payments received")},
        {QStringLiteral("suppliers"), QStringLiteral("Manage suppliers"),
         QStringLiteral("Supplier list, balances and payments")},
        {QStringLiteral("cash"), QStringLiteral("Cash book"), QStringLiteral("See and add cash in / out entries")},
        {QStringLiteral("reports"), QStringLiteral("Dashboard & reports"),
         QStringLiteral("Sales totals, profit and charts")},
        {QStringLiteral("settings"), QStringLiteral("Settings & staff"),
         QStringLiteral("Shop settings, tax, printers, staff accounts")},
    };
    return table;
}

QStringList permissionNames()
{
    QStringList names;
    for (const PermissionInfo& p : permissionTable())
        names << p.name;
    return names;
}

const QList<RoleInfo>& roleTable()
{
    // Manager holds each permission of the table except "settings"; a permission added there
    // reaches no role until it is listed here too.
    static const QList<RoleInfo> roles = {
        {QStringLiteral("Cashier"), {QStringLiteral("sell"), QStringLiteral("customers")}},
        {QStringLiteral("Manager"),
         {QStringLiteral("sell"), QStringLiteral("discount"), QStringLiteral("price_edit"), QStringLiteral("void"),
          QStringLiteral("products"), QStringLiteral("cost"), QStringLiteral("stock"), QStringLiteral("customers"),
          QStringLiteral("suppliers"), QStringLiteral("cash"), QStringLiteral("reports")}},
        {QStringLiteral("Stock keeper"),
         {QStringLiteral("products"), QStringLiteral("stock"), QStringLiteral("suppliers"), QStringLiteral("cost")}},
        {QStringLiteral("Custom"), {}},
    };
    return roles;
}

QString knownRole(const QString& stored)
{
    // The match is case-sensitive: "cashier" gives "Custom".
    for (const RoleInfo& r : roleTable())
        if (r.name == stored)
            return stored;
    return QStringLiteral("Custom");
}

QString hashPin(const QString& salt, const QString& pin)
{
    // The colon keeps the two parts apart: salt "1" with pin "23" hashes "1:23", while salt "12"
    // with pin "3" hashes "12:3"; joined bare, both would be "123". Changing this layout would
    // stop earlier hashes from matching.
    const QByteArray bytes = (salt + QLatin1Char(':') + pin).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The macro has to expand to a string literal, which QStringLiteral needs at compile time. Another
// value changes each hash made with it.
QString ownerSalt() { return QStringLiteral(TOVIK_OWNER_SALT); }

// Parts are not trimmed: "sell,,cash" gives two entries, but "sell, cash" gives " cash" with its
// space.
QStringList splitPerms(const QString& perms) { return perms.split(QLatin1Char(','), Qt::SkipEmptyParts); }

} // namespace tovik
