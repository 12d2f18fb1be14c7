#pragma once

class QWidget;

namespace tovik {

class AppContext;

// The sell screen whose "ADD PRODUCT" opens the product form with the unknown code; the
// saved product goes straight onto the bill.
QWidget* makePosScreenWithAddProduct(AppContext& ctx);

} // namespace tovik
