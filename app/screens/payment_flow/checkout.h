#pragma once

#include <QWidget>

#include <functional>

namespace tovik {

class AppContext;

// The checkout of the current bill: the payment dialog, then the sale is stored, the cart
// cleared (`afterClear` runs then), the confirmation shown, sync started and the receipt
// printed when asked for. True when a sale was stored. A failed sale leaves the cart as it was.
bool runCheckout(AppContext& ctx, QWidget* panel, const std::function<void()>& afterClear = {});

} // namespace tovik
