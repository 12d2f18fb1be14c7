/*
 * Shows the SMS balance and the packages on sale, and starts a payment when a price button is
 * pressed. Loading runs in two steps, first the package list and then the account record, and the
 * cards are rebuilt once both have come back. The same redraw also runs whenever the session
 * reports a change, so it has to work before any packages have arrived. After a confirmed online
 * payment the screen loads again, which brings in the new balance. A modal dialog wraps the screen
 * and adds the refresh and close buttons.
 */
#include "screens/sms_store_screen/sms_store_screen.h"

#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "root/theme.h"
#include "screens/icons/material_icon.h"
#include "screens/sms_composer/layout_side.h"
#include "screens/sms_store_screen/start_payment.h"
#include "screens/ui/dialog_parts.h"
#include "screens/ui/error_text.h"
#include "screens/ui/text.h"
#include "screens/ui/tr_button.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovik {

SmsStoreScreen::SmsStoreScreen(Session& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_currency(session.currency())
{
    setObjectName(QStringLiteral("SmsStoreScreen"));
    const ThemeColors& t = currentTheme();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("balanceCard"));
    card->setProperty("card", true);
    auto* row = new QHBoxLayout(card);
    auto* icon = new QLabel(card);
    icon->setPixmap(materialPixmap(QStringLiteral("sms"), t.primary, 36, devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    m_balance = new Text(QString(), card);
    m_balance->setObjectName(QStringLiteral("smsBalance"));
    m_balance->setStyleSheet(QStringLiteral("font-size: 20pt; font-weight: 700;"));
    alignToLayoutStart(m_balance);
    texts->addWidget(m_balance);
    auto* about = new Text(QStringLiteral("One credit per SMS. Long messages and Urdu text use 2 or more. Used for "
                                          "credit reminders to customers and orders to suppliers."),
                           card);
    about->setWordWrap(true);
    alignToLayoutStart(about);
    texts->addWidget(about);
    row->addLayout(texts, 1);
    layout->addWidget(card);

    m_error = new ErrorText(QStringLiteral("storeError"), this);
    alignToLayoutStart(m_error);
    layout->addWidget(m_error);
    m_empty = new Text(QStringLiteral("No SMS packages are available right now. Please contact support."), this);
    m_empty->setObjectName(QStringLiteral("noPackages"));
    m_empty->setWordWrap(true);
    alignToLayoutStart(m_empty);
    layout->addWidget(m_empty);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget(scroll);
    m_list->setObjectName(QStringLiteral("packageList"));
    m_list->setStyleSheet(QStringLiteral("QWidget#packageList { background: transparent; }"));
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(m_list);
    scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    // The first redraw shows the balance the session already holds. The package list is still
    // unset then, so neither cards nor the "no packages" line appear until the load has finished.
    connect(&m_session, &Session::changed, this, &SmsStoreScreen::redraw);
    redraw();
    load();
}

// Visibility decides whether there is an error, and a widget counts as visible only when its
// parents are shown too. The result is therefore also empty while the whole screen is hidden.
QString SmsStoreScreen::error() const { return m_error->isVisible() ? m_error->source() : QString(); }

// Can be called again while an earlier load is still running, as the refresh button does. Packages
// already on screen stay there during the load and also after a failed one, because the list is
// replaced only on success.
void SmsStoreScreen::load()
{
    m_error->setMessage({});
    m_loading = true;
    // Each load takes its own number and its callbacks compare it with the latest. If load 1 is
    // answered after load 2 has started, 1 != 2 and the late answer is dropped without touching
    // the loading flag, which by then belongs to load 2.
    const int generation = ++m_generation;
    m_session.request(QStringLiteral("GET"), QStringLiteral("sms/packages"), {}, this,
                      [this, generation](const ApiResult& r) {
                          if (generation != m_generation)
                              return; // a newer load is on its way
                          if (!r.ok()) {
                              m_loading = false;
                              m_error->setMessage(r.error().isNetwork()
                                                      ? QStringLiteral("Connect to the internet to see SMS packages.")
                                                      : r.error().message());
                              return;
                          }
                          const QJsonObject answer = r.data();
                          // The package answer is held back until the account record is refreshed,
                          // so the new list and the balance are drawn together. Another load may
                          // start during this second wait, hence the second generation check.
                          m_session.refreshAccountRecord(this, [this, generation, answer] {
                              if (generation != m_generation)
                                  return;
                              m_loading = false;
                              m_packages = answer.value(QStringLiteral("packages")).toArray();
                              m_payfast = answer.value(QStringLiteral("payfast")).toBool();
                              const QString currency = answer.value(QStringLiteral("currency")).toString();
                              // When the answer names no currency, the session's own is used for
                              // the prices.
                              m_currency = currency.isEmpty() ? m_session.currency() : currency;
                              redraw();
                          });
                      });
}

void SmsStoreScreen::redraw()
{
    m_balance->setSource(isolate(QString::number(m_session.smsBalance())) + QStringLiteral(" SMS left"));
    // An unset list means nothing has been loaded yet. Only a list that did arrive and is empty
    // brings up this message.
    m_empty->setVisible(m_packages && m_packages->isEmpty());
    // takeAt hands over the layout item but not the widget in it, which belongs to m_list, so both
    // are deleted here. The stretch at the end has no widget, and deleting its null pointer does
    // nothing.
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!m_packages)
        return;
    const ThemeColors& t = currentTheme();
    for (const QJsonValue& v : *m_packages) {
        const QJsonObject p = v.toObject();
        const double price = p.value(QStringLiteral("price")).toDouble();
        const qint64 count = p.value(QStringLiteral("sms_count")).toInteger();
        auto* card = new QFrame(m_list);
        card->setProperty("card", true);
        card->setObjectName(QStringLiteral("package"));
        auto* row = new QHBoxLayout(card);
        auto* col = new QVBoxLayout;
        auto* name = new Text(isolate(p.value(QStringLiteral("name")).toString()), card);
        name->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 13pt;"));
        alignToLayoutStart(name);
        col->addWidget(name);
        // The price of one SMS is the package price over its count: 500 for 1000 SMS gives 0.5. A
        // missing or zero count shows 0 instead of dividing by zero.
        auto* each =
            new Text(QStringLiteral("%1 SMS  \u2022  %2 each")
                         .arg(isolate(QString::number(count)),
                              isolate(m_currency + QLatin1Char(' ') + money(count > 0 ? price / double(count) : 0.0))),
                     card);
        each->setObjectName(QStringLiteral("packageLine"));
        each->setStyleSheet(QStringLiteral("color: %1;").arg(t.onSurfaceVariant.name()));
        alignToLayoutStart(each);
        col->addWidget(each);
        row->addLayout(col, 1);
        auto* price_ =
            new TrButton(isolate(m_currency + QLatin1Char(' ') + money(price)), TrButton::Kind::Filled, card);
        price_->setObjectName(QStringLiteral("buyPackage"));
        // Buttons in a dialog are auto-default unless told otherwise, and Enter could then start a
        // purchase.
        price_->setAutoDefault(false);
        // The package is captured by value, so the button keeps its own data even after m_packages
        // is replaced.
        connect(price_, &QPushButton::clicked, this, [this, p] { buy(p); });
        row->addWidget(price_);
        m_listLayout->addWidget(card);
    }
    m_listLayout->addStretch();
}

void SmsStoreScreen::buy(const QJsonObject& package)
{
    // From the event loop, not inside the click: the flow waits in dialogs, and a balance that
    // arrives meanwhile rebuilds the cards, the pressed button among them.
    QTimer::singleShot(0, this, [this, package] {
        // The payment runs dialogs with their own event loops, and this screen may be gone when
        // they return. The pointer is tested before load() touches any member.
        QPointer<SmsStoreScreen> self(this);
        const QString priceText =
            m_currency + QLatin1Char(' ') + money(package.value(QStringLiteral("price")).toDouble());
        const bool paid = startPayment(m_session, this, priceText,
                                       {{QStringLiteral("sms_package_id"), package.value(QStringLiteral("id"))}},
                                       m_payfast, package.value(QStringLiteral("name")).toString());
        // Only a confirmed online payment returns true. A manual request still awaits approval, so
        // there is no new balance to fetch.
        if (paid && self)
            load();
    });
}

// Blocks in the dialog's event loop until it is closed. The screen is a child of the
// stack-allocated dialog and is destroyed with it.
void showSmsStore(Session& session, QWidget* context)
{
    QDialog dialog(context ? context->window() : nullptr);
    QVBoxLayout* layout = setUpDialog(&dialog, QStringLiteral("smsStore"), QStringLiteral("SMS credits"));
    alignToLayoutStart(dialog.findChild<Text*>(QStringLiteral("dialogTitle")));
    dialog.resize(560, 600);
    auto* screen = new SmsStoreScreen(session, &dialog);
    auto* refresh = new QToolButton(&dialog);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setIcon(materialIcon(QStringLiteral("refresh"), currentTheme().onSurfaceVariant, 22));
    refresh->setToolTip(tovik::tr(QStringLiteral("Refresh")));
    refresh->setAutoRaise(true);
    QObject::connect(refresh, &QToolButton::clicked, screen, &SmsStoreScreen::load);
    auto* head = new QHBoxLayout;
    // Moves the title into a row shared with the refresh button. takeAt removes the item without
    // deleting it and addItem takes it over. This relies on setUpDialog having put the title first
    // in the layout.
    QLayoutItem* title = layout->takeAt(0);
    head->addItem(title);
    head->addWidget(refresh);
    layout->insertLayout(0, head);
    layout->addWidget(screen, 1);
    TrButton* close = addDialogButtons(&dialog, layout, QStringLiteral("Close"), QStringLiteral("closeButton"));
    // addDialogButtons also supplies a cancel button, hidden here because closing is the only
    // choice.
    dialog.findChild<TrButton*>(QStringLiteral("cancelButton"))->hide();
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.exec();
}

} // namespace tovik
