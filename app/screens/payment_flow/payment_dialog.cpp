/*
 * Takes the payment of one bill in a dialog that is kept and used again. forBill finds a hidden
 * dialog that fits the session, language and theme or builds one, and prepare resets it for the
 * new total. Edits of the amount and choices of a customer end in refresh, which compares the
 * amount field with m_total and shows change, credit or paid in full. complete refuses credit
 * without a customer, otherwise fills m_result and accepts. The customer list arrives on its own
 * through m_customerView and keeps the current choice.
 */
#include "screens/payment_flow/payment_dialog.h"

#include "core/db/app_db.h"
#include "core/format/money_tolerance.h"
#include "core/format/number_format.h"
#include "core/i18n/language.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "root/theme.h"
#include "screens/customers_screen/customer_form.h"
#include "screens/icons/material_icon.h"
#include "screens/ui/background_query.h"
#include "screens/ui/css_color.h"
#include "screens/ui/db_view.h"
#include "screens/ui/text.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

const char* kGreen = "#16A34A";
const char* kOrange = "#EA580C";
// "Exact" and at most four suggested amounts.
constexpr int kQuickChips = 5;

// The colours are written into the sheet as text, so a later theme change does not reach a chip
// already styled; forBill rebuilds the dialog when the theme colours in buildKey differ.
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
    // Rounding to cents comes first so that the test for a whole amount is not upset by tiny
    // fractions: 12.999 becomes 1300 cents, then 13, and shows as "13", while 12.5 shows as
    // "12.50".
    const double cents = std::round(amount * 100) / 100;
    return cents == std::floor(cents) ? QString::number(qint64(cents)) : QString::number(cents, 'f', 2);
}

// Rounds the total up to a multiple of each note and keeps the distinct results above it. For 480
// the notes 50, 100 and 500 all give 500, so the answer is 500, 1000, 5000, 10000. For 12000 the
// first four notes give the total itself and drop out, leaving 15000 and 20000.
QList<double> PaymentDialog::_quick(double total)
{
    QList<double> out;
    for (double note : {50.0, 100.0, 500.0, 1000.0, 5000.0, 10000.0}) {
        const double up = std::ceil(total / note) * note;
        if (isPositiveAmount(up - total) && !out.contains(up))
            out << up;
    }
    std::sort(out.begin(), out.end());
    // A total of 230 yields six amounts and keeps 250, 300, 500 and 1000; a shorter list passes
    // whole. Raising the 4 needs a larger kQuickChips too, or the extra amounts would have no
    // chip.
    return out.mid(0, 4);
}

// Equal keys let a kept dialog be shown again. Only the page and primary colours stand for the
// theme, so two themes that share both count as the same. A session without a database gives an
// empty path.
QString PaymentDialog::buildKey(Session& session)
{
    // What the dialog's texts, colours and customer list were made for.
    const ThemeColors& t = currentTheme();
    return currentLanguage() + QLatin1Char('|') + t.page.name() + t.primary.name() + QLatin1Char('|')
           + (session.db() ? session.db()->filePath() : QString());
}

// The dialog returned is a child of `window`, which must not be null and owns it. A hidden dialog
// the loop reaches is either returned or deleted, so outdated ones do not pile up; a visible one
// is left alone, and a second may then exist beside it.
PaymentDialog* PaymentDialog::forBill(Session& session, double total, QWidget* window)
{
    const QString key = buildKey(session);
    for (PaymentDialog* kept : window->findChildren<PaymentDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (kept->isVisible())
            continue; // another bill is being paid with it
        // m_session is a reference and cannot be pointed at another session, so the address has to
        // match as well as the key.
        if (kept->m_builtFor == key && &kept->m_session == &session) {
            kept->prepare(total);
            return kept;
        }
        // Made for another shop, language or theme: it would show the wrong names or colours.
        delete kept;
    }
    return new PaymentDialog(session, total, window);
}

PaymentDialog::PaymentDialog(Session& session, double total, QWidget* parent)
    : QDialog(parent), m_session(session), m_builtFor(buildKey(session))
{
    setObjectName(QStringLiteral("PaymentDialog"));
    setWindowTitle(tovik::tr(QStringLiteral("Amount to pay")));
    setMinimumWidth(460);
    const ThemeColors& t = currentTheme();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(12);

    auto* title = new Text(QStringLiteral("Amount to pay"), this);
    title->setProperty("role", QStringLiteral("muted"));
    col->addWidget(title);
    m_totalLabel = new QLabel(this);
    m_totalLabel->setObjectName(QStringLiteral("payTotal"));
    QFont bf = m_totalLabel->font();
    bf.setPointSizeF(bf.pointSizeF() * 2.2);
    bf.setWeight(QFont::ExtraBold);
    m_totalLabel->setFont(bf);
    col->addWidget(m_totalLabel);

    // Methods.
    auto* methods = new QHBoxLayout;
    m_methods = new QButtonGroup(this);
    // The first of each pair is the English name. It becomes the stored method and part of the
    // chip's object name, by which setMethod finds it; only the label is translated.
    const QList<QPair<QString, QString>> kinds{{QStringLiteral("Cash"), QStringLiteral("payments")},
                                               {QStringLiteral("Card"), QStringLiteral("credit_card")},
                                               {QStringLiteral("Wallet"), QStringLiteral("account_balance_wallet")}};
    for (const auto& [name, icon] : kinds) {
        auto* chip = new QPushButton(materialIcon(icon, t.primary, 18), tovik::tr(name), this);
        chip->setObjectName(QStringLiteral("method") + name);
        chip->setCheckable(true);
        chip->setChecked(name == m_method);
        // A push button in a dialog is auto-default and would answer Enter while focused. It is
        // off here, on the quick amounts and on "Cancel", so Enter goes to "Complete sale".
        // Refusing focus also leaves the keyboard in the amount field after a click.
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
    m_currencyLabel = new QLabel(this);
    QFont af = m_currencyLabel->font();
    af.setPointSizeF(af.pointSizeF() * 1.6);
    af.setBold(true);
    m_currencyLabel->setFont(af);
    amountRow->addWidget(m_currencyLabel);
    m_amount = new QLineEdit(this);
    m_amount->setObjectName(QStringLiteral("amountField"));
    m_amount->setFont(af);
    // Limits the characters, not the form of the number: an empty field is allowed, and parseNum
    // decides what it counts as.
    m_amount->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), m_amount));
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(m_amount, &QLineEdit::textChanged, this, [this] {
        m_error.clear();
        refresh();
    });
    amountRow->addWidget(m_amount, 1);
    col->addLayout(amountRow);

    // Quick amounts: the chips are made once; each bill gives them its amounts.
    auto* quick = new QHBoxLayout;
    for (int i = 0; i < kQuickChips; ++i) {
        auto* chip = new QPushButton(i == 0 ? tovik::tr(QStringLiteral("Exact")) : QString(), this);
        chip->setObjectName(i == 0 ? QStringLiteral("quickExact") : QStringLiteral("quickAmount"));
        chip->setAutoDefault(false);
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setStyleSheet(chipStyle(t));
        // The amount is looked up by position at the click, so the same connection serves every
        // later bill.
        connect(chip, &QPushButton::clicked, this, [this, i] { _setPaid(m_quickAmounts.value(i)); });
        quick->addWidget(chip);
        m_quickButtons << chip;
    }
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
    // Thousands of names: a plain list model, and nothing measures every name for the width.
    m_customerModel = new QStringListModel(QStringList{tovik::tr(QStringLiteral("Walk-in customer"))}, this);
    m_customers->setModel(m_customerModel);
    m_customers->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_customers->setMinimumContentsLength(16);
    if (auto* list = qobject_cast<QListView*>(m_customers->view()))
        list->setUniformItemSizes(true);
    // activated reports only a choice made by the user, so setCurrentIndex in setCustomer does not
    // come back here. Position 0 is the walk-in entry, so position 3 is m_customerIds[2]. The row
    // made here has just "id" and "name"; one from the customer form is passed on as it came.
    connect(m_customers, &QComboBox::activated, this, [this](int i) {
        if (i <= 0 || i > m_customerIds.size()) {
            setCustomer(std::nullopt);
            return;
        }
        setCustomer(
            Row{{QStringLiteral("id"), m_customerIds[i - 1]}, {QStringLiteral("name"), m_customerNames[i - 1]}});
    });
    custRow->addWidget(m_customers, 1);
    auto* add = new QToolButton(this);
    add->setObjectName(QStringLiteral("addCustomer"));
    add->setIcon(materialIcon(QStringLiteral("person_add"), t.primary, 22));
    add->setToolTip(tovik::tr(QStringLiteral("New customer")));
    add->setAutoRaise(true);
    connect(add, &QToolButton::clicked, this, &PaymentDialog::addCustomer);
    custRow->addWidget(add);
    col->addLayout(custRow);
    // The list follows the store, so a customer added meanwhile shows up. Names only, read by
    // a reader of its own: the sale that follows is written on the store's worker and waits for
    // nothing, and the list is put together (and told unchanged) beside the screen.
    m_customerView = new DbView(session, inBackground([](AppDb& db) {
                                    QStringList ids;
                                    QStringList names;
                                    for (const Row& r : db.customerNames()) {
                                        ids << r.value(QStringLiteral("id")).toString();
                                        names << r.value(QStringLiteral("name")).toString();
                                    }
                                    // The fixed seed gives equal lists equal hashes from run to
                                    // run, so fillCustomers compares one number instead of all the
                                    // strings. Names are hashed with the ids, so a rename counts
                                    // as a change.
                                    const size_t hash = qHashMulti(0, ids, names);
                                    return QVariant(QVariantMap{{QStringLiteral("ids"), ids},
                                                                {QStringLiteral("names"), names},
                                                                {QStringLiteral("hash"), quint64(hash)}});
                                }),
                                {}, this);
    m_customerView->setFixedHeight(0);
    connect(m_customerView, &DbView::updated, this, &PaymentDialog::fillCustomers);
    col->addWidget(m_customerView);

    m_print = new QCheckBox(tovik::tr(QStringLiteral("Print receipt")), this);
    m_print->setObjectName(QStringLiteral("printBox"));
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

    // Has to come last: prepare and the refresh it calls use widgets made throughout the
    // constructor, down to m_complete.
    prepare(total);
}

void PaymentDialog::prepare(double total)
{
    m_total = total;
    // A kept dialog still holds the answer of the bill before; without the reset, cancelling this
    // bill would leave that answer in result().
    m_result.reset();
    m_error.clear();
    const QString cur = m_session.currency();
    m_totalLabel->setText(isolate(cur + QLatin1Char(' ') + money(total)));
    m_currencyLabel->setText(cur + QLatin1Char(' '));
    // Position 0 belongs to "Exact". A total of 12000 gives 12000, 15000 and 20000, so the last
    // two chips are hidden until a bill with more suggestions shows them again.
    m_quickAmounts = QList<double>{total} + _quick(total);
    for (int i = 0; i < m_quickButtons.size(); ++i) {
        QPushButton* chip = m_quickButtons[i];
        if (i >= m_quickAmounts.size()) {
            chip->hide();
            continue;
        }
        if (i > 0)
            chip->setText(money(m_quickAmounts[i]).replace(QStringLiteral(".00"), QString()));
        chip->show();
    }
    setMethod(QStringLiteral("Cash"));
    m_customer.reset();
    m_customers->setCurrentIndex(0);
    m_print->setChecked(m_session.autoPrint());
    {
        // Keeps textChanged from running refresh; the call below does it once, and also when the
        // new text equals the old one, which would emit nothing.
        const QSignalBlocker quiet(m_amount);
        m_amount->setText(amountText(total));
    }
    // Selected, so the first digit typed replaces the total instead of extending it.
    m_amount->selectAll();
    refresh();
    m_amount->setFocus();
    // Sized for this bill, as a new dialog is on its first showing, not kept at the size of
    // the last one.
    if (m_shownBefore && !isVisible())
        adjustSize();
}

void PaymentDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // Until this is set prepare leaves the size alone, since Qt sizes a dialog itself on its first
    // showing.
    m_shownBefore = true;
    // Kept hidden for the next bill: the keys that come now (the next scan) belong to the till,
    // not to the amount field.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    handBackActivation();
}

void PaymentDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The window system may activate the dialog after it was closed (a quick cancel), which a
    // dialog that is gone never is: the till takes the activation back.
    if (event->type() == QEvent::ActivationChange && !isVisible())
        handBackActivation();
}

// Acts only while this dialog is the active window, so the ActivationChange that comes when it
// loses activation does nothing.
void PaymentDialog::handBackActivation()
{
    if (QApplication::activeWindow() == this && parentWidget())
        parentWidget()->window()->activateWindow();
}

double PaymentDialog::paidNum() const { return parseNum(m_amount->text()); }

void PaymentDialog::_setPaid(double amount)
{
    m_amount->setText(amountText(amount));
    // setText emits textChanged only for a different text. Tapping "Exact" while the total already
    // stands there emits nothing, so the message and the status are brought up to date here as
    // well.
    m_error.clear();
    refresh();
}

void PaymentDialog::setMethod(const QString& method)
{
    // The button group is exclusive by default: the checked chip ignores being unchecked and gives
    // way once another is checked, so the order of the loop does not matter.
    m_method = method;
    for (QAbstractButton* b : m_methods->buttons())
        b->setChecked(b->objectName() == QStringLiteral("method") + method);
}

void PaymentDialog::setCustomer(const std::optional<Row>& customer)
{
    m_customer = customer;
    int index = 0;
    if (customer) {
        // Looked up by id, because positions shift when the list is filled again and names may
        // repeat. The first id is row 1 of the box, after the walk-in entry.
        const qsizetype at = m_customerIds.indexOf(customer->value(QStringLiteral("id")).toString());
        if (at >= 0)
            index = int(at) + 1;
    }
    // A customer who is not listed stays in m_customer and the box is left alone, rather than
    // being set to the walk-in entry.
    if (index > 0 || !customer)
        m_customers->setCurrentIndex(index);
    m_error.clear();
    refresh();
}

void PaymentDialog::fillCustomers(const QVariant& value)
{
    const QVariantMap answer = value.toMap();
    const size_t hash = size_t(answer.value(QStringLiteral("hash")).toULongLong());
    // Every sale moves the store and reruns the list; the same customers stay as they are.
    if (m_customersShown && hash == m_customersHash)
        return;
    // Needed beside the hash, whose starting value of 0 cannot tell that no answer has come yet.
    m_customersShown = true;
    m_customersHash = hash;
    m_customerIds = answer.value(QStringLiteral("ids")).toStringList();
    m_customerNames = answer.value(QStringLiteral("names")).toStringList();
    // Blocks the signals of the box, not those of the model, so the box still follows the reset.
    // The reset loses its position; setCustomer finds the customer again in m_customerIds, which
    // therefore has to be replaced first.
    const QSignalBlocker quiet(m_customers);
    m_customerModel->setStringList(QStringList{tovik::tr(QStringLiteral("Walk-in customer"))} + m_customerNames);
    setCustomer(m_customer);
}

void PaymentDialog::addCustomer()
{
    if (auto row = showCustomerForm(m_session, this)) {
        // Listed until the list reruns with it.
        m_customerIds << row->value(QStringLiteral("id")).toString();
        m_customerNames << row->value(QStringLiteral("name")).toString();
        // With three customers listed the model has 4 rows, the walk-in entry included, so the new
        // name goes in at row 4. Its id is at position 3 of m_customerIds, and setCustomer selects
        // 3 + 1 = 4.
        const int at = m_customerModel->rowCount();
        m_customerModel->insertRows(at, 1);
        m_customerModel->setData(m_customerModel->index(at), m_customerNames.last());
        // m_customersHash no longer describes the list in the box, so the next answer is taken
        // whatever its hash.
        m_customersShown = false;
        setCustomer(row);
    }
}

QString PaymentDialog::statusTitle() const { return m_statusTitle->text(); }

QString PaymentDialog::statusAmount() const { return m_statusAmount->text(); }

void PaymentDialog::refresh()
{
    const QString cur = m_session.currency() + QLatin1Char(' ');
    // The same difference with opposite signs, so at most one is positive; when neither is, the
    // bill counts as paid in full. For a total of 230, giving 250 shows 20 to return and giving
    // 200 leaves 30 on credit.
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
    // A new style sheet polishes the box again: only when its colours change.
    const QString style = QStringLiteral("QWidget#statusBox { background: %1; border-radius: 14px; }"
                                         "QLabel { color: %2; font-weight: 700; }")
                              .arg(bg, fg);
    if (m_statusBox->styleSheet() != style)
        m_statusBox->setStyleSheet(style);
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
}

void PaymentDialog::complete()
{
    // The same test as for the credit status in refresh, so a customer is demanded just when the
    // box shows an amount on credit.
    if (isPositiveAmount(m_total - paidNum()) && !m_customer) {
        m_error = tovik::tr(QStringLiteral("Select a customer to sell on credit"));
        refresh();
        return;
    }
    // The amount is what was handed over, with the change not taken off: 250 given for 230 answers
    // 250. It is set before accept, because closing the dialog may bring the reader of result() in
    // at once.
    m_result = PaymentResult{paidNum(), m_method, m_customer, m_print->isChecked()};
    accept();
}

} // namespace tovik
