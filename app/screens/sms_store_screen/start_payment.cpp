/*
 * Carries a purchase from the pressed price to its outcome, through dialogs that block the caller.
 * When online payment is offered, a sheet asks for the way to pay; otherwise the flow goes
 * straight to a manual request. The online branch creates the payment, opens its checkout page in
 * the browser, waits for confirmation and refreshes the account. The manual branch collects the
 * transfer details or a plain confirmation and shows the service's receipt. The widget that
 * started the flow can be destroyed during these waits, so it is held in a QPointer and tested
 * before it is used again.
 */
#include "screens/sms_store_screen/start_payment.h"

#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "root/theme.h"
#include "screens/icons/material_icon.h"
#include "screens/sms_composer/layout_side.h"
#include "screens/sms_store_screen/await_api.h"
#include "screens/sms_store_screen/browser.h"
#include "screens/sms_store_screen/manual_payment_screen.h"
#include "screens/sms_store_screen/wait_for_payment.h"
#include "screens/ui/confirm_dialog.h"
#include "screens/ui/dialog_parts.h"
#include "screens/ui/text.h"
#include "screens/ui/toast_bar.h"
#include "screens/ui/tr_button.h"

#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace tovik {

namespace {

QString payError(const ApiException& e)
{
    return e.isNetwork() ? QStringLiteral("Internet is needed to pay") : e.message();
}

QWidget* windowOf(QWidget* context) { return context ? context->window() : nullptr; }

// Runs an action when the watched widget is clicked.
class ClickFilter : public QObject {
public:
    // Being a child of the watched widget, the filter lives exactly as long as it is needed and
    // callers need not keep the pointer.
    ClickFilter(QWidget* watched, std::function<void()> action) : QObject(watched), m_action(std::move(action))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease)
            m_action();
        // The event is observed, not consumed, so the widget still handles it as usual.
        return false;
    }

private:
    std::function<void()> m_action;
};

// One choice of the sheet: a card with an icon, a bold line and a line under it.
QFrame* choice(QWidget* parent, const char* name, const QString& icon, const QString& head, const QString& detail,
               std::function<void()> chosen)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QLatin1String(name));
    card->setProperty("card", true);
    card->setCursor(Qt::PointingHandCursor);
    new ClickFilter(card, std::move(chosen));
    auto* row = new QHBoxLayout(card);
    auto* i = new QLabel(card);
    i->setPixmap(materialPixmap(icon, currentTheme().primary, 28, card->devicePixelRatioF()));
    row->addWidget(i, 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    auto* h = new Text(head, card);
    h->setStyleSheet(QStringLiteral("font-weight: 700;"));
    auto* d = new Text(detail, card);
    d->setWordWrap(true);
    for (Text* t : {h, d}) {
        alignToLayoutStart(t);
        col->addWidget(t);
    }
    row->addLayout(col, 1);
    return card;
}

enum class Way { None, Online, Manual };

// Runs the sheet and returns the choice. `way` starts as None and only a click on a card changes
// it, so closing the sheet any other way means no payment. The lambdas may capture locals by
// reference because exec() returns before those go out of scope.
Way askWay(QWidget* context, const QString& priceText, const QString& title)
{
    QDialog sheet(windowOf(context));
    QVBoxLayout* layout = setUpDialog(&sheet, QStringLiteral("payChoice"), title + QStringLiteral("  ") + priceText);
    alignToLayoutStart(sheet.findChild<Text*>(QStringLiteral("dialogTitle")));
    sheet.setMinimumWidth(440);
    Way way = Way::None;
    QFrame* online =
        choice(&sheet, "payOnline", QStringLiteral("credit_card"), QStringLiteral("Pay online with PayFast"),
               QStringLiteral("Card, mobile wallet or bank account. Activated automatically."), [&] {
                   way = Way::Online;
                   sheet.accept();
               });
    QFrame* manual =
        choice(&sheet, "payManually", QStringLiteral("receipt_long"), QStringLiteral("Send a manual request"),
               QStringLiteral("Pay the shop owner directly; the admin approves it."), [&] {
                   way = Way::Manual;
                   sheet.accept();
               });
    layout->addWidget(online);
    layout->addWidget(manual);
    layout->addStretch();
    sheet.exec();
    return way;
}

} // namespace

// Builds two lines, a blank line and then the note. The blank line is added even when the note is
// empty, and requestSent depends on it to split the text.
QString requestSentText(const QJsonObject& answer)
{
    return QStringLiteral("Reference: ") + isolate(answer.value(QStringLiteral("reference")).toString())
           + QStringLiteral("\nAmount: ")
           + isolate(answer.value(QStringLiteral("currency")).toString() + QLatin1Char(' ')
                     + money(answer.value(QStringLiteral("amount")).toDouble()))
           + QStringLiteral("\n\n") + answer.value(QStringLiteral("note")).toString();
}

void requestSent(QWidget* context, const QJsonObject& answer)
{
    QDialog dialog(windowOf(context));
    QVBoxLayout* layout = setUpDialog(&dialog, QStringLiteral("requestSent"), QStringLiteral("Request received"));
    alignToLayoutStart(dialog.findChild<Text*>(QStringLiteral("dialogTitle")));
    dialog.setMinimumWidth(420);
    // Two texts: lines are translated one by one, a paragraph only whole.
    const QString whole = requestSentText(answer);
    // Cuts at the first blank line and skips its two characters: with the gap at 40, the first
    // text is characters 0 to 39 and the note starts at 42.
    const qsizetype gap = whole.indexOf(QStringLiteral("\n\n"));
    auto* text = new Text(whole.left(gap), &dialog);
    text->setObjectName(QStringLiteral("requestText"));
    // The label holds only the first part, so the undivided text is kept as a property.
    text->setProperty("fullText", whole);
    auto* note = new Text(whole.mid(gap + 2), &dialog);
    note->setObjectName(QStringLiteral("requestNote"));
    for (Text* t : {text, note}) {
        t->setWordWrap(true);
        t->setTextInteractionFlags(Qt::TextSelectableByMouse);
        alignToLayoutStart(t);
        layout->addWidget(t);
    }
    TrButton* ok = addDialogButtons(&dialog, layout, QStringLiteral("OK"), QStringLiteral("okButton"));
    dialog.findChild<TrButton*>(QStringLiteral("cancelButton"))->hide();
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.exec();
}

// Asks the service for the accounts to pay into, and the answer picks the path. With accounts,
// ManualPaymentScreen sends the request itself and this function only shows the receipt. Without
// them, a confirmation is enough and the request is created here. Each path returns false, since
// the payment is yet to be approved.
bool manualPayment(Session& session, QWidget* context, const QString& priceText, const QJsonObject& body,
                   const QString& title)
{
    QPointer<QWidget> guard(context);
    const ApiResult listed = awaitApi(session, QStringLiteral("GET"), QStringLiteral("payments/accounts"), {}, context);
    // Tested before the result is looked at, because even reporting an error needs a living
    // context for the toast.
    if (!guard)
        return false;
    if (!listed.ok()) {
        toast(context, payError(listed.error()));
        return false;
    }
    const QJsonArray accounts = listed.data().value(QStringLiteral("accounts")).toArray();
    if (!accounts.isEmpty()) {
        ManualPaymentScreen screen(session, accounts, listed.data().value(QStringLiteral("note")).toString(), body,
                                   title, priceText, windowOf(context));
        // The answer is read inside this block, while the screen that owns it still exists.
        if (screen.exec() == QDialog::Accepted && guard)
            requestSent(context, screen.answer());
        return false;
    }
    if (!confirm(context, QStringLiteral("Request ") + title,
                 priceText + QStringLiteral("\n\nThe admin will approve it after you pay."), QStringLiteral("Request")))
        return false;
    // `body` belongs to the caller and is const, so the payment method is added to a copy.
    QJsonObject request = body;
    request.insert(QStringLiteral("method"), QStringLiteral("manual"));
    const ApiResult made =
        awaitApi(session, QStringLiteral("POST"), QStringLiteral("payments/create"), ApiArgs{request, {}}, context);
    if (!guard)
        return false;
    if (made.ok())
        requestSent(context, made.data());
    else
        toast(context, payError(made.error()));
    return false;
}

// Each early return of false means that nothing was confirmed: the sheet was dismissed, the
// request failed, the browser did not open, or the wait was closed. The caller takes true as the
// sign to reload.
bool startPayment(Session& session, QWidget* context, const QString& priceText, const QJsonObject& body, bool payfast,
                  const QString& title)
{
    if (!payfast)
        return manualPayment(session, context, priceText, body, title);
    const Way way = askWay(context, priceText, title);
    if (way == Way::None)
        return false;
    if (way == Way::Manual)
        return manualPayment(session, context, priceText, body, title);

    QPointer<QWidget> guard(context);
    QJsonObject request = body;
    request.insert(QStringLiteral("method"), QStringLiteral("payfast"));
    const ApiResult made =
        awaitApi(session, QStringLiteral("POST"), QStringLiteral("payments/create"), ApiArgs{request, {}}, context);
    if (!guard)
        return false;
    if (!made.ok()) {
        toast(context, payError(made.error()));
        return false;
    }
    // An answer without a checkout address gives an empty QUrl, which is not valid, so the flow
    // ends at the message below.
    const QUrl checkout(made.data().value(QStringLiteral("checkout_url")).toString());
    const bool httpAddress =
        checkout.isValid()
        && (checkout.scheme() == QLatin1String("https") || checkout.scheme() == QLatin1String("http"));
    // Only a web address goes to the browser: anything else could start a program.
    if (!httpAddress || !openInBrowser(checkout)) {
        toast(context,
              QStringLiteral("Could not open the browser. Open this link yourself:\n") + isolate(checkout.toString()),
              60000); // long enough to copy the address by hand
        return false;
    }
    WaitForPayment wait(session, made.data().value(QStringLiteral("reference")).toString(), checkout,
                        windowOf(context));
    // The wait dialog accepts itself only after the service reports the payment as paid. Closing
    // it ends the flow here, without a refresh or a thank-you.
    if (wait.exec() != QDialog::Accepted || !guard)
        return false;
    // Turns the asynchronous refresh into a blocking step, so that the account record has been
    // asked for again before the thanks appear and the caller carries on.
    QEventLoop loop;
    session.refreshAccountRecord(&loop, [&loop] { loop.quit(); });
    loop.exec();
    // A vanished context only drops the message. The payment did go through, so the result is
    // still true.
    if (guard)
        toast(context, QStringLiteral("Payment received. Thank you!"));
    return true;
}

} // namespace tovik
