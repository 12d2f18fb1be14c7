/*
 * Builds the sell screen and links it to the product form, so that a code handed to the
 * add-product handler opens a new form, and saving that form puts the product in the cart.
 */
#include "screens/products_screen/pos_add_product.h"

#include "core/cart/cart_state.h"
#include "core/db/app_db.h"
#include "core/session/session.h"
#include "root/app_context.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/product_form/product_form.h"

#include <QPointer>

namespace tovik {

QWidget* makePosScreenWithAddProduct(AppContext& ctx)
{
    auto* pos = new PosScreen(ctx);
    QPointer<PosScreen> guard(pos);
    pos->setAddProductHandler([&ctx, guard](const QString& code) {
        if (!guard)
            return;
        openProductForm(ctx, guard, std::nullopt, code, [&ctx](const Row& saved) {
            AppDb* db = ctx.session().db();
            if (!db)
                return;
            // The product is read back by its id, so the cart receives it as the store holds it;
            // if it is not found, nothing is added.
            if (const auto product = db->productById(saved.value(QStringLiteral("id")).toString()))
                ctx.cart().add(*product);
        });
    });
    return pos;
}

} // namespace tovik
