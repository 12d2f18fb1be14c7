#include "screens/payment_flow/payment_dialog.h"

#include "core/db/app_db.h"
#include "core/format/money_tolerance.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "root/theme.h"
#include "screens/customers_screen/customer_form.h"
#include "screens/icons/material_icon.h"
#include "screens/ui/css_color.h"
#include "screens/ui/db_view.h"
#include "screens/ui/text.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

const char* kGreen = "#16A34A";
const char* kOrange = "#EA580C";

QString chipStyle(const ThemeColors& t)
{
    return QStringLiteral("QPushButton { padding: 8px 14px; border-radius: 12px; border: 1px solid %1;"
                          " background: %2; color: %3; font-weight: 600; }"
                          "QPushButton:checked { background: %4; color: %5; border: 2px solid %6; }")
        .arg(cssColor(t.fieldOutline), t.card.name(), t.onSurface.name(), t.primaryContainer.name(),
             t.onPrimaryContainer.name(), t.primary.name());
}

} // namespace

// Money in the amount field: two decimals, none for a whole amount; no grouping, so it can
// be typed over and parsed back.
QString PaymentDialog::amountText(double amount)
{
    const double cents = std::round(amount * 100) / 100;
    return cents == std::floor(cents) ? QString::number(qint64(cents)) : QString::number(cents, 'f', 2);
}

QList<double> PaymentDialog::_quick(double total)
{
    QList<double> out;
    for (double note : {50.0, 100.0, 500.0, 1000.0, 5000.0, 10000.0}) {
        const double up = std::ceil(total / note) * note;
        if (isPositiveAmount(up - total) && !out.contains(up))
            out << up;
    }
    std::sort(out.begin(), out.end());
    return out.mid(0, 4);
}

PaymentDialog::PaymentDialog(Session& session, double total, QWidget* parent)
    : QDialog(parent), m_session(session), m_total(total)
{
    setObjectName(QStringLiteral("PaymentDialog"));
    setWindowTitle(tovik::tr(QStringLiteral("Amount to pay")));
    setMinimumWidth(460);
    const ThemeColors& t = currentTheme();
    const QString cur = session.currency();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(12);

    auto* title = new Text(QStringLiteral("Amount to pay"), this);
    title->setProperty("role", QStringLiteral("muted"));
    col->addWidget(title);
    auto* big = new QLabel(isolate(cur + QLatin1Char(' ') + money(total)), this);
    big->setObjectName(QStringLiteral("payTotal"));
    QFont bf = big->font();
    bf.setPointSizeF(bf.pointSizeF() * 2.2);
    bf.setWeight(QFont::ExtraBold);
    big->setFont(bf);
    col->addWidget(big);

    // Methods.
    auto* methods = new QHBoxLayout;
    m_methods = new QButtonGroup(this);
    const QList<QPair<QString, QString>> kinds{{QStringLiteral("Cash"), QStringLiteral("payments")},
                                               {QStringLiteral("Card"), QStringLiteral("credit_card")},
                                               {QStringLiteral("Wallet"), QStringLiteral("account_balance_wallet")}};
    for (const auto& [name, icon] : kinds) {
        auto* chip = new QPushButton(materialIcon(icon, t.primary, 18), tovik::tr(name), this);
        chip->setObjectName(QStringLiteral("method") + name);
        chip->setCheckable(true);
        chip->setChecked(name == m_method);
        chip->setAutoDefault(false);
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setStyleSheet(chipStyle(t));
        m_methods->addButton(chip);
        connect(chip, &QPushButton::clicked, this, [this, name] { setMethod(name); });
        methods->addWidget(chip);
    }
    methods->addStretch();
    col->addLayout(methods);

    // Amount handed over.
    col->addWidget(new Text(QStringLiteral("Customer gives"), this));
    auto* amountRow = new QHBoxLayout;
    auto* curLabel = new QLabel(cur + QLatin1Char(' '), this);
    QFont af = curLabel->font();
    af.setPointSizeF(af.pointSizeF() * 1.6);
    af.setBold(true);
    curLabel->setFont(af);
    amountRow->addWidget(curLabel);
    m_amount = new QLineEdit(amountText(total), this);
    m_amount->setObjectName(QStringLiteral("amountField"));
    m_amount->setFont(af);
    m_amount->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), m_amount));
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_amount->selectAll();
    connect(m_amount, &QLineEdit::textChanged, this, [this] {
        m_error.clear();
        refresh();
    });
    amountRow->addWidget(m_amount, 1);
    col->addLayout(amountRow);

    // Quick amounts.
    auto* quick = new QHBoxLayout;
    auto addQuick = [&](const QString& label, double amount, const QString& name) {
        auto* chip = new QPushButton(label, this);
        chip->setObjectName(name);
        chip->setAutoDefault(false);
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setStyleSheet(chipStyle(t));
        connect(chip, &QPushButton::clicked, this, [this, amount] { _setPaid(amount); });
        quick->addWidget(chip);
        m_quickButtons << chip;
    };
    addQuick(tovik::tr(QStringLiteral("Exact")), total, QStringLiteral("quickExact"));
    for (double a : _quick(total))
        addQuick(money(a).replace(QStringLiteral(".00"), QString()), a, QStringLiteral("quickAmount"));
    quick->addStretch();
    col->addLayout(quick);

    // Status.
    m_statusBox = new QWidget(this);
    m_statusBox->setObjectName(QStringLiteral("statusBox"));
    m_statusBox->setAttribute(Qt::WA_StyledBackground);
    auto* sb = new QHBoxLayout(m_statusBox);
    sb->setContentsMargins(16, 12, 16, 12);
    m_statusTitle = new QLabel(m_statusBox);
    m_statusTitle->setObjectName(QStringLiteral("statusTitle"));
    m_statusAmount = new QLabel(m_statusBox);
    m_statusAmount->setObjectName(QStringLiteral("statusAmount"));
    QFont sf = m_statusAmount->font();
    sf.setPointSizeF(sf.pointSizeF() * 1.5);
    sf.setWeight(QFont::ExtraBold);
    m_statusAmount->setFont(sf);
    sb->addWidget(m_statusTitle);
    sb->addStretch();
    sb->addWidget(m_statusAmount);
    col->addWidget(m_statusBox);

    // Customer.
    col->addWidget(new Text(QStringLiteral("Customer (needed for credit)"), this));
    auto* custRow = new QHBoxLayout;
    m_customers = new QComboBox(this);
    m_customers->setObjectName(QStringLiteral("customerBox"));
    m_customers->addItem(tovik::tr(QStringLiteral("Walk-in customer")));
    connect(m_customers, &QComboBox::activated, this,
            [this](int i) { setCustomer(i <= 0 ? std::nullopt : std::optional<Row>(m_customerRows.value(i - 1))); });
    custRow->addWidget(m_customers, 1);
    auto* add = new QToolButton(this);
    add->setObjectName(QStringLiteral("addCustomer"));
    add->setIcon(materialIcon(QStringLiteral("person_add"), t.primary, 22));
    add->setToolTip(tovik::tr(QStringLiteral("New customer")));
    add->setAutoRaise(true);
    connect(add, &QToolButton::clicked, this, &PaymentDialog::addCustomer);
    custRow->addWidget(add);
    col->addLayout(custRow);
    // The list follows the store, so a customer added meanwhile shows up.
    // Read beside the screen, names only: the sale that follows is written on the same worker
    // and must not wait for every customer's balance.
    m_customerView = new DbView(
        session, DbView::onWorker([](AppDb& db) { return QVariant::fromValue(db.customerNames()); }), {}, this);
    m_customerView->setFixedHeight(0);
    connect(m_customerView, &DbView::updated, this, &PaymentDialog::fillCustomers);
    col->addWidget(m_customerView);

    m_print = new QCheckBox(tovik::tr(QStringLiteral("Print receipt")), this);
    m_print->setObjectName(QStringLiteral("printBox"));
    m_print->setChecked(session.autoPrint());
    col->addWidget(m_print);

    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("paymentError"));
    m_errorLabel->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(t.error.name()));
    m_errorLabel->setWordWrap(true);
    col->addWidget(m_errorLabel);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(tovik::tr(QStringLiteral("Cancel")), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->insertStretch(0);
    buttons->addWidget(cancel);
    m_complete = new QPushButton(materialIcon(QStringLiteral("check"), Qt::white, 20), QString(), this);
    m_complete->setObjectName(QStringLiteral("completeButton"));
    m_complete->setDefault(true);
    m_complete->setMinimumHeight(46);
    m_complete->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                             " border-radius: 12px; padding: 10px 22px; font-weight: 800; }")
                                  .arg(QLatin1String(kGreen)));
    connect(m_complete, &QPushButton::clicked, this, &PaymentDialog::complete);
    buttons->addWidget(m_complete);
    col->addLayout(buttons);

    refresh();
    m_amount->setFocus();
}

double PaymentDialog::paidNum() const { return parseNum(m_amount->text()); }

void PaymentDialog::_setPaid(double amount)
{
    m_amount->setText(amountText(amount));
    m_error.clear();
    refresh();
}

void PaymentDialog::setMethod(const QString& method)
{
    m_method = method;
    for (QAbstractButton* b : m_methods->buttons())
        b->setChecked(b->objectName() == QStringLiteral("method") + method);
}

void PaymentDialog::setCustomer(const std::optional<Row>& customer)
{
    m_customer = customer;
    int index = 0;
    if (customer) {
        const QString id = customer->value(QStringLiteral("id")).toString();
        for (int i = 0; i < m_customerRows.size(); ++i)
            if (m_customerRows[i].value(QStringLiteral("id")).toString() == id)
                index = i + 1;
    }
    if (index > 0 || !customer)
        m_customers->setCurrentIndex(index);
    m_error.clear();
    refresh();
}

void PaymentDialog::fillCustomers(const QVariant& value)
{
    m_customerRows = value.value<Rows>();
    QStringList names;
    names.reserve(m_customerRows.size() + 1);
    names << tovik::tr(QStringLiteral("Walk-in customer"));
    for (const Row& r : std::as_const(m_customerRows))
        names << r.value(QStringLiteral("name")).toString();
    // Thousands of names go in with one insertion, not one each.
    const QSignalBlocker quiet(m_customers);
    m_customers->clear();
    m_customers->addItems(names);
    setCustomer(m_customer);
}

void PaymentDialog::addCustomer()
{
    if (auto row = showCustomerForm(m_session, this)) {
        m_customerRows << *row; // until the list reruns with it
        m_customers->addItem(row->value(QStringLiteral("name")).toString());
        setCustomer(row);
    }
}

QString PaymentDialog::statusTitle() const { return m_statusTitle->text(); }

QString PaymentDialog::statusAmount() const { return m_statusAmount->text(); }

void PaymentDialog::refresh()
{
    const QString cur = m_session.currency() + QLatin1Char(' ');
    const double change = paidNum() - m_total;
    const double remaining = m_total - paidNum();
    QString bg;
    QString fg;
    if (isPositiveAmount(change)) {
        m_statusTitle->setText(tovik::tr(QStringLiteral("Return to customer")));
        m_statusAmount->setText(isolate(cur + money(change)));
        fg = QLatin1String(kGreen);
        bg = QStringLiteral("rgba(22,163,74,0.12)");
        m_complete->setText(tovik::tr(QStringLiteral("Complete  •  return ") + isolate(money(change))));
    } else {
        if (isPositiveAmount(remaining)) {
            m_statusTitle->setText(tovik::tr(QStringLiteral("Remaining on credit")));
            m_statusAmount->setText(isolate(cur + money(remaining)));
            fg = QLatin1String(kOrange);
            bg = QStringLiteral("rgba(234,88,12,0.12)");
        } else {
            m_statusTitle->setText(tovik::tr(QStringLiteral("Paid in full  ✓")));
            m_statusAmount->clear();
            fg = QLatin1String(kGreen);
            bg = QStringLiteral("rgba(22,163,74,0.12)");
        }
        m_complete->setText(tovik::tr(QStringLiteral("Complete sale")));
    }
    m_statusBox->setStyleSheet(QStringLiteral("QWidget#statusBox { background: %1; border-radius: 14px; }"
                                              "QLabel { color: %2; font-weight: 700; }")
                                   .arg(bg, fg));
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
}

void PaymentDialog::complete()
{
    if (isPositiveAmount(m_total - paidNum()) && !m_customer) {
        m_error = tovik::tr(QStringLiteral("Select a customer to sell on credit"));
        refresh();
        return;
    }
    m_result = PaymentResult{paidNum(), m_method, m_customer, m_print->isChecked()};
    accept();
}

} // namespace tovik
