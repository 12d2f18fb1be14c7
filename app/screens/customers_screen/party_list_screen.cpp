/*
 * Lists customers or suppliers with their balances and filters them by a search text. Typing
 * starts a zero-length timer, which calls rerun() to give the DbView a new background query, and
 * the result comes back through show() into the list model. Clicking a row opens a PartyDetail
 * page, and the floating button opens the form for a new party. Suppliers also get a card with the
 * total owed, whose pointers stay null for customers.
 */
#include "screens/customers_screen/party_list_screen.h"

#include "core/db/app_db.h"
#include "core/format/money_tolerance.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "root/app_context.h"
#include "root/theme.h"
#include "screens/customers_screen/customer_form.h"
#include "screens/customers_screen/floating_button.h"
#include "screens/customers_screen/party_detail.h"
#include "screens/customers_screen/party_parts.h"
#include "screens/customers_screen/row_list.h"
#include "screens/suppliers_screen/supplier_form.h"
#include "screens/ui/background_query.h"
#include "screens/ui/db_view.h"
#include "screens/ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tovik {

PartyListScreen::PartyListScreen(AppContext& ctx, Kind kind, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_session(ctx.session()), m_kind(kind)
{
    const bool suppliers = kind == Kind::Suppliers;
    setObjectName(suppliers ? QStringLiteral("SuppliersScreen") : QStringLiteral("CustomersScreen"));
    const ThemeColors& t = currentTheme();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(18, 14, 18, 0);
    col->setSpacing(10);
    col->addLayout(sectionHeader(ctx, suppliers ? QStringLiteral("Suppliers") : QStringLiteral("Customers"), this));
    m_search = searchField(QStringLiteral("Search name or phone"), this);
    col->addWidget(m_search);
    // Keys typed in one burst cost one query.
    m_rerun = new QTimer(this);
    m_rerun->setSingleShot(true);
    // A zero interval fires on the next pass of the event loop. Each start() before that restarts
    // the single shot, so several changes end in one rerun().
    m_rerun->setInterval(0);
    connect(m_rerun, &QTimer::timeout, this, &PartyListScreen::rerun);
    // The overload must be named because QTimer::start() also has versions that take an interval.
    connect(m_search, &QLineEdit::textChanged, m_rerun, qOverload<>(&QTimer::start));

    if (suppliers) {
        auto* card = new QFrame(this);
        card->setObjectName(QStringLiteral("totalOwedCard"));
        // The last QColor argument is the opacity out of 255, 60 on a dark theme and 30 on a light
        // one. HexArgb is needed to carry it into the style sheet, since plain name() drops the
        // alpha.
        card->setStyleSheet(QStringLiteral("QFrame#totalOwedCard { background: %1; border-radius: 16px; }")
                                .arg(QColor(kOweOrange.red(), kOweOrange.green(), kOweOrange.blue(), t.dark ? 60 : 30)
                                         .name(QColor::HexArgb)));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(16, 12, 16, 12);
        auto* label = new Text(QStringLiteral("Total you owe suppliers"), card);
        label->setStyleSheet(QStringLiteral("font-weight: 600;"));
        row->addWidget(label, 1);
        m_totalAmount = new QLabel(card);
        m_totalAmount->setObjectName(QStringLiteral("totalOwed"));
        m_totalAmount->setStyleSheet(
            QStringLiteral("font-size: 15pt; font-weight: 800; color: %1;").arg(kOweOrange.name()));
        row->addWidget(m_totalAmount);
        // show() reveals the card once it has a total worth showing.
        card->hide();
        m_totalCard = card;
        col->addWidget(card);
    }

    // Starts with an empty query. The rerun() at the end of the constructor sets the first real
    // one, when the search field and the widgets that show() fills all exist.
    m_view = new DbView(m_session, DbView::AsyncQuery(), {}, this);
    m_view->setObjectName(QStringLiteral("partyQuery"));
    connect(m_view, &DbView::updated, this, [this](const QVariant& v) { show(v.value<Rows>()); });
    m_stack = new QStackedWidget(m_view);
    // Hidden until the first result, so an unfinished load does not look like an empty list.
    m_stack->hide();
    m_model = new RowListModel(this);
    m_delegate = new RowDelegate(
        [suppliers](const Row& r) {
            const double balance = num0(r.value(QStringLiteral("balance")));
            const BalanceWord word = suppliers ? supplierBalanceWord(balance) : customerBalanceWord(balance);
            RowLook look;
            look.icon = suppliers ? QStringLiteral("local_shipping") : QStringLiteral("person");
            look.tint = suppliers ? QColor(0xFF0EA5E9) : QColor(0xFFEC4899);
            look.title = r.value(QStringLiteral("name")).toString();
            look.subtitle = r.value(QStringLiteral("phone")).toString();
            look.trailing = word.text;
            look.trailingColor = word.color;
            return look;
        },
        this);
    m_list = makeRowListView(m_model, m_delegate, m_stack);
    m_list->setObjectName(QStringLiteral("partyList"));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& i) { open(m_model->rowAt(i.row())); });
    // Index 0 is the list and index 1, added below, is the empty text; show() relies on this
    // order.
    m_stack->addWidget(m_list);
    auto* empty =
        new Text(suppliers ? QStringLiteral("No suppliers yet") : QStringLiteral("No customers yet"), m_stack);
    empty->setObjectName(QStringLiteral("emptyText"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setProperty("role", QStringLiteral("muted"));
    m_stack->addWidget(empty);
    m_view->layout()->addWidget(m_stack);
    col->addWidget(m_view, 1);

    // Not added to the column layout: the button places itself over this screen, which it takes as
    // its host.
    m_add = new FloatingButton(suppliers ? QStringLiteral("Add supplier") : QStringLiteral("Add customer"),
                               QStringLiteral("person_add"), this);
    m_add->setObjectName(QStringLiteral("addPartyButton"));
    connect(m_add, &QPushButton::clicked, this, &PartyListScreen::add);
    rerun();
}

void PartyListScreen::rerun()
{
    // The text is copied on the GUI thread, so the background query never reads the line edit.
    const QString search = m_search->text();
    if (m_kind == Kind::Suppliers)
        m_view->setAsyncQuery(inBackground([search](AppDb& db) { return QVariant::fromValue(db.suppliers(search)); }));
    else
        m_view->setAsyncQuery(inBackground([search](AppDb& db) { return QVariant::fromValue(db.customers(search)); }));
}

void PartyListScreen::show(const Rows& rows)
{
    m_model->setRows(rows);
    m_stack->setCurrentIndex(rows.isEmpty() ? 1 : 0);
    m_stack->show();
    // Customers have no card, so the rest applies to suppliers only.
    if (!m_totalCard)
        return;
    double owed = 0;
    // Advances do not reduce the total: balances of 500, -200 and 300 give 800, not 600. The sum
    // covers the rows delivered, so a search narrows it to the matching suppliers.
    for (const Row& r : rows)
        owed += std::max(0.0, num0(r.value(QStringLiteral("balance"))));
    m_totalAmount->setText(isolate(m_session.currency() + u' ' + money(owed)));
    m_totalCard->setVisible(isPositiveAmount(owed));
}

void PartyListScreen::open(const Row& row) { pushPage(this, new PartyDetail(m_ctx, m_kind == Kind::Suppliers, row)); }

// The returned row is not used, because the list takes its rows only from show().
void PartyListScreen::add()
{
    if (m_kind == Kind::Suppliers)
        showSupplierForm(m_session, this);
    else
        showCustomerForm(m_session, this);
}

CustomersScreen::CustomersScreen(AppContext& ctx, QWidget* parent) : PartyListScreen(ctx, Kind::Customers, parent) {}

} // namespace tovik
