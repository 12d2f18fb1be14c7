#include "screens/payment_flow/checkout.h"

#include "core/cart/cart_state.h"
#include "core/db/app_db.h"
#include "core/format/money_tolerance.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "print/receipt_print.h"
#include "root/app_context.h"
#include "screens/payment_flow/payment_dialog.h"
#include "screens/ui/toast_bar.h"

#include <QEventLoop>
#include <QPointer>

namespace tovik {
namespace {

constexpr int kConfirmMs = 5000;

} // namespace

bool runCheckout(AppContext& ctx, QWidget* panel, const std::function<void()>& afterClear)
{
    Session& session = ctx.session();
    CartState& cart = ctx.cart();
    QPointer<QWidget> guard(panel);
    // The window's dialog, kept from the last bill: "Pay" opens it without building it.
    QPointer<PaymentDialog> dialog = PaymentDialog::forBill(session, cart.total(), panel->window());
    dialog->exec();
    if (!dialog)
        return false; // its window went meanwhile
    const auto answer = dialog->result();
    if (!answer)
        return false;
    // The customer has paid: the sale is stored even when the till was locked meanwhile (a
    // sync can lock it); only a sign-out, which closes the store, prevents that.
    AppDb* db = session.db();
    if (!db)
        return false;

    const QString cashier = session.operatorRow() ? session.operatorName() : QString();
    const QString customerId = answer->customer ? answer->customer->value(QStringLiteral("id")).toString() : QString();
    // The sale is written on the store's worker (a commit waits for the disk), while the
    // window keeps painting; keys and clicks wait meanwhile and come after, so a scan made
    // at once lands on the next bill, nothing is lost and the bill cannot change under it.
    Row sale;
    QString failure;
    {
        const QList<CartLine> lines = cart.lineValues();
        const QString method = answer->method;
        const bool inclusive = session.taxInclusive();
        const double discount = cart.discount();
        const double paid = answer->paid;
        const double rate = session.taxRate();
        QEventLoop wait;
        bool done = false;
        try {
            db->worker().post(
                [=](AppDb& store) {
                    return QVariant(
                        store.completeSale(cashier, customerId, lines, method, inclusive, discount, paid, rate));
                },
                [&](const QVariant& value, const QString& error) {
                    sale = value.toMap();
                    failure = error;
                    done = true;
                    wait.quit();
                });
        } catch (const DbError& e) {
            failure = e.message();
            done = true;
        }
        if (!done)
            wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!failure.isEmpty()) {
        // Nothing was written: the bill stays on the till for another try.
        if (guard)
            toast(guard, tovik::tr(QStringLiteral("The sale was not saved.")) + QLatin1Char(' ') + failure);
        return false;
    }
    cart.clear();
    if (afterClear)
        afterClear();

    const QString cur = session.currency();
    const double change = num0(sale.value(QStringLiteral("change")));
    const QString invoice = sale.value(QStringLiteral("invoice_no")).toString();
    // Composed in English first: the Urdu rules translate whole texts.
    // Values are isolated so they keep their own order inside the Urdu around them.
    QString message = QStringLiteral("Sale ") + isolate(invoice) + QStringLiteral(" saved");
    if (isPositiveAmount(change))
        message += QStringLiteral("  •  Return ") + isolate(cur + QLatin1Char(' ') + money(change))
                   + QStringLiteral(" to customer");
    message = tovik::tr(message);
    QWidget* context = guard ? guard.data() : nullptr;
    if (context)
        toast(context, message, kConfirmMs);

    ctx.sync().refreshPending();
    ctx.sync().syncNow();

    // A sign-out while the sale was written closes the store: the receipt is not printed then.
    db = session.db();
    if (answer->print && db) {
        Rows items;
        try {
            items = db->saleItems(sale.value(QStringLiteral("id")).toString());
        } catch (const DbError& e) {
            // The sale is stored; only its receipt is missing.
            if (guard)
                toast(guard,
                      tovik::tr(QStringLiteral("The receipt could not be printed.")) + QLatin1Char(' ') + e.message(),
                      8000);
            return true;
        }
        const std::optional<QString> customerName =
            answer->customer ? std::optional<QString>(answer->customer->value(QStringLiteral("name")).toString())
                             : std::nullopt;
        const QString problem = printReceipt(session, sale, items, customerName);
        if (!problem.isEmpty() && guard)
            toast(guard, problem, 8000);
    }
    return true;
}

} // namespace tovik
