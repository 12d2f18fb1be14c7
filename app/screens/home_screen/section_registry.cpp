/*
 * Turns a section's screen id into a new widget. The lookup goes through one table of plain
 * function pointers, and an id without an entry ends in a placeholder page built from the item's
 * id and label.
 */
#include "screens/home_screen/section_registry.h"

#include "root/app_context.h"
#include "root/placeholder_page.h"
#include "screens/home_screen/nav_item.h"

// One include and one line below for each section screen, in order of the id.
#include "screens/cash_screen/cash_screen.h"
#include "screens/customers_screen/party_list_screen.h"
#include "screens/dashboard_screen/dashboard_screen.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/products_screen/pos_add_product.h"
#include "screens/products_screen/products_screen.h"
#include "screens/purchase_screen/purchase_screen.h"
#include "screens/reports_screen/reports_screen.h"
#include "screens/sales_screen/sales_screen.h"
#include "screens/settings_screen/settings_screen.h"
#include "screens/staff_screen/staff_screen.h"
#include "screens/suppliers_screen/suppliers_screen.h"

#include <QHash>

namespace tovik {
namespace {

// Fits screens whose constructor can be called with the context alone. No parent is passed, so the
// caller has to place the widget or delete it.
template <class Screen> QWidget* make(AppContext& ctx) { return new Screen(ctx); }

const QHash<QString, SectionFactory>& registry()
{
    // Built on the first call and shared afterwards. The values are bare function pointers, so a
    // lambda here can't capture; StaffScreen has one because it takes the session instead of the
    // context.
    static const QHash<QString, SectionFactory> table{
        {QStringLiteral("CashScreen"), make<CashScreen>},
        {QStringLiteral("CustomersScreen"), make<CustomersScreen>},
        {QStringLiteral("DashboardScreen"), make<DashboardScreen>},
        {QStringLiteral("PosScreen"), makePosScreenWithAddProduct},
        {QStringLiteral("ProductsScreen"), make<ProductsScreen>},
        {QStringLiteral("PurchaseScreen"), make<PurchaseScreen>},
        {QStringLiteral("ReportsScreen"), make<ReportsScreen>},
        {QStringLiteral("SalesScreen"), make<SalesScreen>},
        {QStringLiteral("SettingsScreen"), make<SettingsScreen>},
        {QStringLiteral("StaffScreen"), [](AppContext& ctx) -> QWidget* { return new StaffScreen(ctx.session()); }},
        {QStringLiteral("SuppliersScreen"), make<SuppliersScreen>},
    };
    return table;
}

} // namespace

// value() gives a null pointer for an unknown id and adds nothing to the table.
SectionFactory sectionFactory(const QString& screen) { return registry().value(screen); }

QWidget* makeSectionScreen(AppContext& ctx, const NavItem& item)
{
    if (SectionFactory make = sectionFactory(item.screen))
        return make(ctx);
    return new PlaceholderPage(item.screen, item.label);
}

} // namespace tovik
