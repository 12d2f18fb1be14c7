/*
 * Defines the fixed table of sections and the lookups into it. The table is built on first use and
 * lives until the program ends, so the lookups can hand out plain pointers to its entries. The
 * lock entry is kept apart and can't be found through them.
 */
#include "screens/home_screen/nav_item.h"

#include <QHash>

namespace tovik {

// The order matters: HomeScreen keeps it when filtering, and the first four visible entries get
// the places in the bottom bar.
const QList<NavItem>& navItems()
{
    static const QList<NavItem> items = [] {
        auto s = [](const char* t) { return QString::fromLatin1(t); };
        auto perms = [](std::initializer_list<const char*> names) {
            QStringList out;
            for (const char* n : names)
                out << QString::fromLatin1(n);
            return out;
        };
        // Labels and screen ids serve as keys elsewhere, for example in navTo requests, so they
        // stay in English here and are translated when shown.
        return QList<NavItem>{
            {s("Dashboard"), s("dashboard"), QColor(0xFF6366F1), s("DashboardScreen"), perms({"reports"})},
            {s("Sell"), s("point_of_sale"), QColor(0xFF22C55E), s("PosScreen"), perms({"sell"})},
            {s("Products"), s("inventory_2"), QColor(0xFFF97316), s("ProductsScreen"),
             perms({"sell", "products", "stock"})},
            {s("Cash"), s("account_balance_wallet"), QColor(0xFFF59E0B), s("CashScreen"), perms({"cash"})},
            {s("Stock in"), s("local_shipping"), QColor(0xFF14B8A6), s("PurchaseScreen"), perms({"stock"})},
            {s("Suppliers"), s("storefront"), QColor(0xFF0EA5E9), s("SuppliersScreen"), perms({"suppliers"})},
            {s("Customers"), s("groups"), QColor(0xFFEC4899), s("CustomersScreen"), perms({"customers"})},
            {s("Sales"), s("receipt_long"), QColor(0xFF3B82F6), s("SalesScreen"), perms({"sell"})},
            {s("Reports"), s("insights"), QColor(0xFFA855F7), s("ReportsScreen"), perms({"reports"})},
            {s("Staff"), s("badge"), QColor(0xFF84CC16), s("StaffScreen"), perms({"settings"})},
            {s("Settings"), s("settings"), QColor(0xFF64748B), s("SettingsScreen"), perms({"settings"})},
        };
    }();
    return items;
}

const NavItem& lockNavItem()
{
    static const NavItem lock{
        QStringLiteral("Lock"), QStringLiteral("lock"), QColor(0xFF475569), QStringLiteral("lock"), {}};
    return lock;
}

namespace {

// Each section by one of its keys, built once from the table.
QHash<QString, const NavItem*> indexBy(QString NavItem::*key)
{
    QHash<QString, const NavItem*> out;
    for (const NavItem& item : navItems())
        out.insert(item.*key, &item);
    return out;
}

} // namespace

// An unknown label gives null, the hash's default value.
const NavItem* navItemByLabel(const QString& label)
{
    static const QHash<QString, const NavItem*> byLabel = indexBy(&NavItem::label);
    return byLabel.value(label);
}

const NavItem* navItemById(const QString& screen)
{
    static const QHash<QString, const NavItem*> byId = indexBy(&NavItem::screen);
    return byId.value(screen);
}

} // namespace tovik
