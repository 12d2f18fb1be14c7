/*
 * Builds one quantity field for each open line of a sale and turns what is typed into a list of
 * quantities to return. Every change of a field recomputes the worth, and picked() is the one
 * place the fields are read, so the worth, the checks and the caller work from the same numbers.
 * Both closing buttons go through choose(), which lets the dialog be accepted only when validate()
 * finds no problem. No return is stored here: the caller reads picked(), restock() and choice()
 * once the dialog was accepted.
 */
#include "screens/sales_screen/return_dialog.h"

#include "core/format/money_tolerance.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "root/theme.h"
#include "screens/icons/material_icon.h"
#include "screens/ui/dialog_parts.h"
#include "screens/ui/error_text.h"
#include "screens/ui/text.h"
#include "screens/ui/tr_button.h"

#include <QCheckBox>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovik {
namespace {

// Slack for binary rounding when quantities are compared. With 0.3 sold and 0.1 returned, the
// subtraction gives 0.19999999999999998, and without the slack a typed 0.2 would be refused as too
// much.
constexpr double kQtySliver = 0.000000001;

QString str(const Row& r, const char* key) { return r.value(QString::fromLatin1(key)).toString(); }
double num(const Row& r, const char* key) { return num0(r.value(QString::fromLatin1(key))); }

// The field's number, or none when it is empty, zero, negative or no number.
std::optional<double> quantityIn(const QLineEdit* edit)
{
    QString text = edit->text().trimmed();
    text.remove(QLatin1Char(','));
    bool ok = false;
    const double q = text.toDouble(&ok);
    if (!ok || !(q > 0) || !std::isfinite(q))
        return std::nullopt;
    return q;
}

} // namespace

// A line without an entry in the map counts as 0 returned: 5 sold and 2 returned leave 3, 5 sold
// and no entry leave 5. The result is not clamped. The caller picks the open lines with this same
// subtraction before it builds the dialog, so the two agree on what is open.
double ReturnDialog::left(const Row& item, const QMap<QString, double>& returned)
{
    return num(item, "qty") - returned.value(str(item, "id"), 0);
}

// The session is kept by reference and must outlive the dialog, while the sale, its lines and the
// returned quantities are copies. The item ids key the maps of fields, buttons and labels, so they
// have to be unique within openItems.
ReturnDialog::ReturnDialog(const Session& session, const Row& sale, const Rows& openItems,
                           const QMap<QString, double>& returned, QWidget* parent)
    : QDialog(parent), m_session(session), m_sale(sale), m_items(openItems), m_returned(returned)
{
    const ThemeColors& t = currentTheme();
    QVBoxLayout* col = setUpDialog(this, QStringLiteral("returnDialog"),
                                   QStringLiteral("Return items - ") + isolate(str(sale, "invoice_no")));
    setFixedWidth(400);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("returnLines"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* lines = new QWidget;
    lines->setObjectName(QStringLiteral("returnLinesBody"));
    // The selector names the body, so the background is not handed down to the labels and fields
    // inside it.
    lines->setStyleSheet(QStringLiteral("QWidget#returnLinesBody { background: %1; }").arg(t.card.name()));
    auto* list = new QVBoxLayout(lines);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(10);
    for (const Row& item : m_items) {
        const QString id = str(item, "id");
        const double before = m_returned.value(id, 0);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        QString sold = tovik::tr(QStringLiteral("sold ") + isolate(qtyText(num(item, "qty"))) + QStringLiteral(" x ")
                                 + isolate(money(num(item, "price"))));
        if (before > kQtySliver)
            sold += QStringLiteral("  ") + tovik::tr(QStringLiteral("(returned ") + isolate(qtyText(before)) + u')');
        auto* label = new QLabel(isolate(str(item, "name")) + u'\n' + sold, lines);
        label->setObjectName(QStringLiteral("soldText"));
        label->setWordWrap(true);
        m_sold.insert(id, label);
        row->addWidget(label, 1);
        auto* field = new QLineEdit(lines);
        field->setObjectName(QStringLiteral("qty_") + id);
        field->setPlaceholderText(tovik::tr(QStringLiteral("Qty")));
        field->setFixedWidth(76);
        field->setAlignment(Qt::AlignCenter);
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // m_error and m_worth are created further down. That works because no field gets text
        // while the dialog is being built; a field prefilled in this loop after the connect would
        // reach both while they are still null.
        connect(field, &QLineEdit::textChanged, this, [this] {
            m_error->setMessage(QString());
            refreshWorth();
        });
        m_fields.insert(id, field);
        row->addWidget(field);
        auto* all = new QToolButton(lines);
        all->setObjectName(QStringLiteral("all_") + id);
        all->setIcon(materialIcon(QStringLiteral("select_all"), t.primary));
        all->setIconSize(QSize(22, 22));
        all->setAutoRaise(true);
        all->setToolTip(tovik::tr(QStringLiteral("All")));
        // The open quantity is fixed when the dialog is built. Setting the text fires textChanged,
        // so the button also clears the error and updates the worth, just as typing does.
        const double open = left(item, m_returned);
        connect(all, &QToolButton::clicked, field, [field, open] { field->setText(qtyText(open)); });
        m_all.insert(id, all);
        row->addWidget(all);
        list->addLayout(row);
    }
    list->addStretch();
    scroll->setWidget(lines);
    // Room for up to four lines of 56 pixels: two lines ask for 112, seven still ask for 224 and
    // the list scrolls when it gets no more.
    scroll->setMinimumHeight(qMin(int(m_items.size()), 4) * 56);
    col->addWidget(scroll, 1);

    m_restock = new QCheckBox(tovik::tr(QStringLiteral("Put goods back in stock")), this);
    m_restock->setObjectName(QStringLiteral("restockSwitch"));
    m_restock->setChecked(true);
    auto* restock = new QVBoxLayout;
    restock->setSpacing(0);
    restock->addWidget(m_restock);
    auto* hint = new Text(QStringLiteral("Turn off for damaged goods"), this);
    hint->setProperty("role", QStringLiteral("muted"));
    hint->setContentsMargins(26, 0, 26, 0);
    restock->addWidget(hint);
    col->addLayout(restock);

    auto* worthRow = new QHBoxLayout;
    auto* worthLabel = new Text(QStringLiteral("Worth"), this);
    worthLabel->setStyleSheet(QStringLiteral("font-weight: 600;"));
    worthRow->addWidget(worthLabel, 1);
    m_worth = new QLabel(this);
    m_worth->setObjectName(QStringLiteral("worth"));
    m_worth->setStyleSheet(QStringLiteral("font-weight: 700;"));
    worthRow->addWidget(m_worth);
    col->addLayout(worthRow);

    // Needs both a customer and an unpaid rest: total 500 with 300 paid leaves 200 and shows the
    // note. In other cases m_note stays null, and so does what creditNote() gives out.
    if (!str(sale, "customer_id").isEmpty() && isPositiveAmount(num(sale, "total") - num(sale, "paid"))) {
        m_note = new Text(QStringLiteral("This customer still owes on this invoice: the return first lowers what "
                                         "they owe, the rest is paid back in cash."),
                          this);
        m_note->setObjectName(QStringLiteral("creditNote"));
        m_note->setWordWrap(true);
        m_note->setProperty("role", QStringLiteral("muted"));
        col->addWidget(m_note);
    }

    m_error = new ErrorText(QStringLiteral("returnError"), this);
    col->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new TrButton(QStringLiteral("Cancel"), TrButton::Kind::TextOnly, this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Push buttons in a QDialog are auto-default, so Enter in a quantity field could press one of
    // them. It is turned off for all three, so that Enter does not refund or cancel by accident.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_exchange = new TrButton(QStringLiteral("Exchange"), TrButton::Kind::Outlined, this);
    m_exchange->setObjectName(QStringLiteral("exchangeButton"));
    m_exchange->setAutoDefault(false);
    connect(m_exchange, &QPushButton::clicked, this, [this] { choose(Choice::Exchange); });
    buttons->addWidget(m_exchange);
    m_refund = new TrButton(QStringLiteral("Refund"), TrButton::Kind::Filled, this);
    m_refund->setObjectName(QStringLiteral("refundButton"));
    m_refund->setAutoDefault(false);
    connect(m_refund, &QPushButton::clicked, this, [this] { choose(Choice::Refund); });
    buttons->addWidget(m_refund);
    col->addLayout(buttons);

    // The fields are still empty, so this shows a worth of zero rather than a blank label.
    refreshWorth();
    if (!m_items.isEmpty())
        m_fields.value(str(m_items.first(), "id"))->setFocus();
}

// Walks m_items and not m_fields, because a QHash has no fixed order. Fields without a usable
// number are left out instead of being reported as 0. Each item needs its field, which the
// constructor creates.
AppDb::ReturnQuantities ReturnDialog::picked() const
{
    AppDb::ReturnQuantities out;
    for (const Row& item : m_items) {
        const QString id = str(item, "id");
        if (const std::optional<double> q = quantityIn(m_fields.value(id)))
            out.append({id, *q});
    }
    return out;
}

// A quantity above what is left is reported first, for the first such line in item order. With 5
// sold and 2 returned, typing 4 is more than the open 3 and is refused. Text that is no number
// counts as nothing entered, so "abc" in the only field ends in the request for a quantity.
std::optional<QString> ReturnDialog::validate() const
{
    const AppDb::ReturnQuantities chosen = picked();
    for (const auto& [id, q] : chosen) {
        for (const Row& item : m_items) {
            if (str(item, "id") != id)
                continue;
            const double open = left(item, m_returned);
            if (q > open + kQtySliver)
                return QStringLiteral("You can return at most ") + isolate(qtyText(open)) + QStringLiteral(" of ")
                       + isolate(str(item, "name"));
        }
    }
    if (chosen.isEmpty())
        return QStringLiteral("Enter the quantity that comes back");
    return std::nullopt;
}

// AppDb::returnValue() prices each line with the whole sale at hand, so the sum need not be
// quantity times price. The limits are not checked here: a quantity that is too high still shows
// its worth until choose() refuses it.
double ReturnDialog::worth() const
{
    double sum = 0;
    for (const auto& [id, q] : picked())
        for (const Row& item : m_items)
            if (str(item, "id") == id)
                sum += AppDb::returnValue(m_sale, item, q).amount;
    return sum;
}

bool ReturnDialog::restock() const { return m_restock->isChecked(); }

void ReturnDialog::refreshWorth() { m_worth->setText(isolate(m_session.currency() + u' ' + money(worth()))); }

// m_choice is set only after the checks passed, so a cancelled dialog still answers None. It must
// be set before accept(), because the handlers of accepted run inside that call and SaleDialog
// reads choice() there.
void ReturnDialog::choose(Choice choice)
{
    if (const std::optional<QString> problem = validate()) {
        m_error->setMessage(*problem);
        return;
    }
    m_choice = choice;
    accept();
}

} // namespace tovik
