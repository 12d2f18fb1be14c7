/*
 * Collects quantity, cost, supplier, payment and note for one received product. It writes no
 * purchase itself: the caller reads the getters after the dialog has been accepted. Edits of the
 * number fields and the paid-in-full box go to refresh(), which recomputes the total and the debt,
 * while submit() checks the same getters and accepts only valid input. The supplier list comes
 * from its own query and can be refilled while the dialog is open, so fillSuppliers() and
 * chooseSupplier() work together to keep the selection.
 */
#include "screens/purchase_screen/receive_dialog.h"

#include "core/db/app_db.h"
#include "core/format/money_tolerance.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "screens/customers_screen/party_parts.h"
#include "screens/suppliers_screen/supplier_form.h"
#include "screens/ui/background_query.h"
#include "screens/ui/db_view.h"
#include "screens/ui/dialog_parts.h"
#include "screens/ui/error_text.h"
#include "screens/ui/text.h"
#include "screens/ui/tr_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovik {

namespace {

// The input hint only suggests a keyboard layout and rejects nothing, so the text still has to go
// through parseNum() and the checks in submit().
QLineEdit* numberField(const QString& name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    e->setMinimumHeight(40);
    alignToLayout(e);
    return e;
}

} // namespace

ReceiveDialog::ReceiveDialog(Session& session, const Row& product, QWidget* parent)
    : QDialog(parent), m_session(session), m_product(product), m_currency(session.currency())
{
    setMinimumWidth(420);
    m_unit = product.value(QStringLiteral("unit")).toString();
    if (m_unit.isEmpty())
        m_unit = QStringLiteral("pcs");
    QVBoxLayout* col =
        setUpDialog(this, QStringLiteral("receiveDialog"), product.value(QStringLiteral("name")).toString());
    col->setSpacing(8);
    auto* stock = new QLabel(tovik::tr(QStringLiteral("In stock now: ")
                                       + isolate(qtyText(num0(product.value(QStringLiteral("qty")))) + u' ' + m_unit)),
                             this);
    stock->setObjectName(QStringLiteral("stockNow"));
    stock->setProperty("role", QStringLiteral("muted"));
    col->addWidget(stock);

    col->addWidget(new QLabel(tovik::tr(QStringLiteral("Quantity received (") + isolate(m_unit) + u')'), this));
    m_qty = numberField(QStringLiteral("qtyField"), this);
    col->addWidget(m_qty);
    col->addWidget(new QLabel(tovik::tr(QStringLiteral("Cost price per ") + isolate(m_unit) + QStringLiteral(" (")
                                        + isolate(m_currency) + u')'),
                              this));
    m_cost = numberField(QStringLiteral("costField"), this);
    const double cost = num0(product.value(QStringLiteral("purchase_price")));
    // An unknown cost leaves the field empty instead of showing a 0 that would have to be deleted
    // first.
    if (cost != 0)
        m_cost->setText(qtyText(cost));
    col->addWidget(m_cost);

    col->addWidget(new Text(QStringLiteral("Supplier"), this));
    auto* supplierRow = new QHBoxLayout;
    m_supplier = new QComboBox(this);
    m_supplier->setObjectName(QStringLiteral("supplierChoice"));
    m_supplier->setMinimumHeight(40);
    // Always item 0, with an empty id as its data, so supplierId() returns an empty string for it.
    // fillSuppliers() never removes it.
    m_supplier->addItem(tovik::tr(QStringLiteral("No supplier")), QString());
    supplierRow->addWidget(m_supplier, 1);
    m_addSupplier = iconButton(QStringLiteral("person_add"), QStringLiteral("New supplier"),
                               QStringLiteral("newSupplierButton"), this);
    connect(m_addSupplier, &QToolButton::clicked, this, &ReceiveDialog::newSupplier);
    supplierRow->addWidget(m_addSupplier);
    col->addLayout(supplierRow);
    // The choice follows the store, so a supplier added meanwhile is offered at once.
    m_suppliers =
        new DbView(session, inBackground([](AppDb& db) { return QVariant::fromValue(db.suppliers()); }), {}, this);
    // The view shows nothing itself and serves only to deliver the supplier list, so it takes up
    // no height.
    m_suppliers->setFixedHeight(0);
    connect(m_suppliers, &DbView::updated, this, [this](const QVariant& v) { fillSuppliers(v.value<Rows>()); });
    col->addWidget(m_suppliers);

    col->addWidget(new Text(QStringLiteral("Note / invoice no."), this));
    m_note = new QLineEdit(this);
    m_note->setObjectName(QStringLiteral("noteField"));
    m_note->setMinimumHeight(40);
    alignToLayout(m_note);
    col->addWidget(m_note);

    m_full = new QCheckBox(tovik::tr(QStringLiteral("Paid in full from cash drawer")), this);
    m_full->setObjectName(QStringLiteral("paidInFull"));
    m_full->setChecked(true);
    col->addWidget(m_full);
    // Groups the amount paid and the debt, so that refresh() can show or hide both with one call.
    m_paidBox = new QWidget(this);
    auto* paidCol = new QVBoxLayout(m_paidBox);
    paidCol->setContentsMargins(0, 0, 0, 0);
    paidCol->addWidget(new QLabel(tovik::tr(QStringLiteral("Paid now (") + isolate(m_currency) + u')'), m_paidBox));
    m_paid = numberField(QStringLiteral("paidField"), m_paidBox);
    paidCol->addWidget(m_paid);
    m_owed = new QLabel(m_paidBox);
    m_owed->setObjectName(QStringLiteral("owedLabel"));
    m_owed->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(kOweOrange.name()));
    paidCol->addWidget(m_owed);
    col->addWidget(m_paidBox);

    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("totalLabel"));
    m_total->setStyleSheet(QStringLiteral("font-size: 13pt; font-weight: 800;"));
    col->addWidget(m_total);
    m_error = new ErrorText(QStringLiteral("receiveError"), this);
    col->addWidget(m_error);
    TrButton* go = addDialogButtons(this, col, QStringLiteral("Add stock"), QStringLiteral("addStockButton"));
    go->setDefault(true);
    connect(go, &QPushButton::clicked, this, &ReceiveDialog::submit);

    for (QLineEdit* e : {m_qty, m_cost})
        connect(e, &QLineEdit::textChanged, this, &ReceiveDialog::refresh);
    // Also clears the error, because a changed payment can settle the missing-supplier complaint
    // from submit().
    connect(m_paid, &QLineEdit::textChanged, this, [this] {
        m_error->setMessage(QString());
        refresh();
    });
    connect(m_full, &QCheckBox::toggled, this, &ReceiveDialog::refresh);
    // The box was ticked before its signal was connected, so the first state has to be applied by
    // hand.
    refresh();
    m_qty->setFocus();
}

double ReceiveDialog::quantity() const { return parseNum(m_qty->text()); }
double ReceiveDialog::cost() const { return parseNum(m_cost->text()); }
double ReceiveDialog::total() const { return quantity() * cost(); }

// With 10 units at 5 and 20 paid, 30 is owed; paying 60 gives 0, never a negative debt. The paid
// field is ignored while the full-payment box is ticked.
double ReceiveDialog::owed() const
{
    if (m_full->isChecked())
        return 0;
    return std::max(0.0, total() - parseNum(m_paid->text()));
}

// No value means paid in full, whatever the total is. That differs from 0, which means nothing was
// paid and the whole sum is owed.
std::optional<double> ReceiveDialog::paidNow() const
{
    if (m_full->isChecked())
        return std::nullopt;
    return parseNum(m_paid->text());
}

QString ReceiveDialog::supplierId() const { return m_supplier->currentData().toString(); }

// Selects the supplier, or remembers the id if the list does not have it yet. A supplier just
// saved in the form may be in that state until the next answer of the query.
void ReceiveDialog::chooseSupplier(const QString& id)
{
    const int at = m_supplier->findData(id);
    if (at >= 0) {
        m_supplier->setCurrentIndex(at);
        m_wanted.clear();
    } else {
        m_wanted = id; // comes with the next list
    }
}

void ReceiveDialog::refresh()
{
    m_paidBox->setVisible(!m_full->isChecked());
    m_owed->setText(tovik::tr(QStringLiteral("Still owed to supplier: ") + isolate(m_currency + u' ' + money(owed()))));
    m_total->setText(tovik::tr(QStringLiteral("Total: ") + isolate(m_currency + u' ' + money(total()))));
    // Showing or hiding the payment box changes the height needed, so the dialog is fitted again.
    adjustSize();
}

// Rebuilds the choice around the current selection. An id remembered in m_wanted goes first,
// otherwise the supplier selected now is kept.
void ReceiveDialog::fillSuppliers(const Rows& rows)
{
    const QString keep = m_wanted.isEmpty() ? supplierId() : m_wanted;
    // Removing and adding items moves the current index; blocking the signals hides these passing
    // states from listeners.
    m_supplier->blockSignals(true);
    while (m_supplier->count() > 1)
        m_supplier->removeItem(1);
    for (const Row& r : rows)
        m_supplier->addItem(r.value(QStringLiteral("name")).toString(), r.value(QStringLiteral("id")));
    m_supplier->blockSignals(false);
    chooseSupplier(keep);
    // The id is not in this list either, so the choice falls back to "No supplier" instead of
    // resting on an unrelated entry.
    if (m_supplier->findData(keep) < 0)
        m_supplier->setCurrentIndex(0);
}

void ReceiveDialog::newSupplier()
{
    // If the form returns nothing, the current choice stays.
    if (const auto saved = showSupplierForm(m_session, this))
        chooseSupplier(saved->value(QStringLiteral("id")).toString());
}

void ReceiveDialog::submit()
{
    if (quantity() <= 0) {
        // Nothing would be stored; say so instead of closing on a lost entry.
        m_error->setMessage(QStringLiteral("Enter the quantity received"));
        return;
    }
    // Needs its own check: a negative cost makes the total negative, owed() then returns 0 and the
    // supplier check below would let it pass.
    if (cost() < 0) {
        m_error->setMessage(QStringLiteral("The cost price cannot be negative"));
        return;
    }
    // A debt must belong to someone: 10 units at 5 with 20 paid and no supplier stops here, while
    // ticking the full-payment box brings the debt to 0 and lets it through.
    if (isPositiveAmount(owed()) && supplierId().isEmpty()) {
        m_error->setMessage(QStringLiteral("Choose a supplier to keep an unpaid balance"));
        return;
    }
    accept();
}

} // namespace tovik
