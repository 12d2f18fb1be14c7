/*
 * Lists the cart's held bills as a column of buttons and builds that column anew each time the
 * cart signals a change. Pressing a row recalls its bill and closes the dialog, while the delete
 * button inside the row drops the bill and leaves the dialog open. The handlers never edit the
 * list themselves; it follows from the cart's signal.
 */
#include "screens/pos_screen/held_bills_dialog.h"

#include "core/cart/cart_state.h"
#include "core/format/date_format.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "root/theme.h"
#include "screens/icons/material_icon.h"
#include "screens/pos_screen/ask_number.h"
#include "screens/ui/css_color.h"
#include "screens/ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovik {

// The cart is kept by reference and has to outlive the dialog. The first fill() is called
// directly, since the signal comes only with a later change.
HeldBillsDialog::HeldBillsDialog(CartState& cart, const QString& currency, QWidget* parent)
    : QDialog(parent), m_cart(cart), m_currency(currency)
{
    setObjectName(QStringLiteral("heldBillsDialog"));
    setWindowTitle(tovik::tr(QStringLiteral("Held bills")));
    setFixedWidth(380);
    auto* col = new QVBoxLayout(this);
    col->addWidget(dialogHeading(QStringLiteral("Held bills"), this));
    m_list = new QWidget(this);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_list);
    auto* close = new QPushButton(tovik::tr(QStringLiteral("Close")), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    col->addWidget(close, 0, Qt::AlignRight);
    connect(&cart, &CartState::changed, this, &HeldBillsDialog::fill);
    fill();
}

void HeldBillsDialog::fill()
{
    // takeAt() returns null once the layout is empty, which ends the loop, and it hands over the
    // item, which is why the item is deleted here.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        // Later: a row's own delete button may be what changed the cart.
        if (QWidget* w = item->widget()) {
            // Until the deferred deletion the old row is still a child of m_list, so it is hidden
            // to keep it from showing among the new rows.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const auto& held = m_cart.held();
    if (held.isEmpty()) {
        auto* none = new Text(QStringLiteral("No held bills"), m_list);
        none->setProperty("role", QStringLiteral("muted"));
        // The message sits in the same layout as the rows, so the next fill() clears it like any
        // of them.
        m_rows->addWidget(none);
        return;
    }
    const ThemeColors& t = currentTheme();
    for (const HeldBillPtr& bill : held) {
        auto* row = new QPushButton(m_list);
        row->setObjectName(QStringLiteral("heldBill"));
        row->setCursor(Qt::PointingHandCursor);
        // A push button computes its size from its own text and icon, not from a layout placed
        // inside it, so the height is given here.
        row->setMinimumHeight(56);
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; background: %1; border: 1px solid %2;"
                                          " border-radius: 12px; }")
                               .arg(t.card.name(), cssColor(t.cardOutline)));
        auto* h = new QHBoxLayout(row);
        auto* pause = new QLabel(row);
        pause->setPixmap(materialPixmap(QStringLiteral("pause_circle"), QColor(0xFFF97316), 24, devicePixelRatioF()));
        h->addWidget(pause);
        auto* texts = new QVBoxLayout;
        texts->addWidget(
            new QLabel(tovik::tr(isolate(QString::number(bill->lines.size())) + QStringLiteral(" items  •  ")
                                 + isolate(m_currency + QLatin1Char(' ') + money(bill->total()))),
                       row));
        auto* when = new QLabel(dateFmt(QStringLiteral("HH:mm")).format(bill->heldAt), row);
        when->setProperty("role", QStringLiteral("muted"));
        texts->addWidget(when);
        h->addLayout(texts, 1);
        auto* drop = new QToolButton(row);
        drop->setObjectName(QStringLiteral("dropHeld"));
        drop->setIcon(materialIcon(QStringLiteral("delete"), t.error, 20));
        drop->setAutoRaise(true);
        h->addWidget(drop);
        // The bill pointer is captured by value, because the loop variable is gone by the time of
        // the click. The tool button takes the click itself, so the row around it does not recall
        // the bill.
        connect(drop, &QToolButton::clicked, this, [this, bill] { m_cart.dropHeld(bill); });
        connect(row, &QPushButton::clicked, this, [this, bill] {
            // The change this makes in the cart can run fill() and retire this very button before
            // accept() is reached. The deferred deletion keeps the button alive until the handler
            // has returned.
            m_cart.recall(bill);
            accept();
        });
        m_rows->addWidget(row);
    }
}

} // namespace tovik
