/*
 * Sets up the shared party list screen to show suppliers.
 */
#include "screens/suppliers_screen/suppliers_screen.h"

namespace tovik {

SuppliersScreen::SuppliersScreen(AppContext& ctx, QWidget* parent) : PartyListScreen(ctx, Kind::Suppliers, parent) {}

} // namespace tovik
