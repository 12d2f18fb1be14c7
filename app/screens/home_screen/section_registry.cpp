#include "screens/home_screen/section_registry.h"

#include "root/app_context.h"
#include "root/placeholder_page.h"
#include "screens/home_screen/nav_item.h"

// One include and one line below for each section screen, in order of the id.
#include "screens/dashboard_screen/dashboard_screen.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/reports_screen/reports_screen.h"
#include "screens/staff_screen/staff_screen.h"

#include <QHash>

namespace tovik {
namespace {

template <class Screen> QWidget* make(AppContext& ctx) { return new Screen(ctx); }

const QHash<QString, SectionFactory>& registry()
{
    static const QHash<QString, SectionFactory> table{
        {QStringLiteral("DashboardScreen"), make<DashboardScreen>},
        {QStringLiteral("PosScreen"), make<PosScreen>},
        {QStringLiteral("ReportsScreen"), make<ReportsScreen>},
        {QStringLiteral("StaffScreen"), [](AppContext& ctx) -> QWidget* { return new StaffScreen(ctx.session()); }},
    };
    return table;
}

} // namespace

SectionFactory sectionFactory(const QString& screen) { return registry().value(screen); }

QWidget* makeSectionScreen(AppContext& ctx, const NavItem& item)
{
    if (SectionFactory make = sectionFactory(item.screen))
        return make(ctx);
    return new PlaceholderPage(item.screen, item.label);
}

} // namespace tovik
