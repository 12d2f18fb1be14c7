#pragma once

#include "screens/customers_screen/party_list_screen.h"

namespace tovik {

// The suppliers with what the shop owes each, and the total owed to those listed.
class SuppliersScreen : public PartyListScreen {
    Q_OBJECT

public:
    explicit SuppliersScreen(AppContext& ctx, QWidget* parent = nullptr);
};

} // namespace tovik
