/*
 * Builds a modal dialog that creates or edits one customer and writes it through the session's
 * database. The constructor fills the fields from an optional existing row. save() checks the
 * name, assembles a new row and stores it, and m_saved then carries the result out.
 * showCustomerForm() runs the dialog in a nested event loop and hands back m_saved, which stays
 * empty unless a save went through.
 */
#include "screens/customers_screen/customer_form.h"

#include "core/db/app_db.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "root/theme.h"
#include "screens/pos_screen/ask_number.h"
#include "screens/ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovik {

CustomerForm::CustomerForm(Session& session, const std::optional<Row>& customer, QWidget* parent)
    : QDialog(parent), m_session(session), m_customer(customer)
{
    setObjectName(QStringLiteral("customerForm"));
    const QString title = customer ? QStringLiteral("Edit customer") : QStringLiteral("New customer");
    setWindowTitle(tovik::tr(title));
    setMinimumWidth(380);
    auto* col = new QVBoxLayout(this);
    col->addWidget(dialogHeading(title, this));
    // Names the edit after its key, so "phone" gives "phoneField". Capturing by reference holds
    // because the lambda is called only inside this constructor.
    auto field = [&](const QString& label, const QString& key) {
        col->addWidget(new Text(label, this));
        auto* e = new QLineEdit(customer ? customer->value(key).toString() : QString(), this);
        e->setObjectName(key + QStringLiteral("Field"));
        col->addWidget(e);
        return e;
    };
    m_name = field(QStringLiteral("Name *"), QStringLiteral("name"));
    m_phone = field(QStringLiteral("Phone"), QStringLiteral("phone"));
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_address = field(QStringLiteral("Address"), QStringLiteral("address"));
    m_error = new QLabel(this);
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(currentTheme().error.name()));
    m_error->setWordWrap(true);
    m_error->hide();
    col->addWidget(m_error);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(tovik::tr(QStringLiteral("Cancel")), this);
    // Push buttons in a QDialog are auto-default, so without this Cancel would take over the Enter
    // key while it has focus.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* save = new QPushButton(tovik::tr(QStringLiteral("Save")), this);
    save->setObjectName(QStringLiteral("saveButton"));
    save->setProperty("filled", true);
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &CustomerForm::save);
    buttons->addWidget(save);
    col->addLayout(buttons);
    m_name->setFocus();
}

void CustomerForm::save()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        // Stays open and says why, with the cursor where the name goes.
        m_error->setText(tovik::tr(QStringLiteral("Enter the customer's name to save.")));
        m_error->show();
        m_name->setFocus();
        return;
    }
    AppDb* db = m_session.db();
    if (!db)
        return;
    Row row;
    // The id is left out for a new customer, or when the given row has an empty one.
    if (m_customer && !m_customer->value(QStringLiteral("id")).toString().isEmpty())
        row.insert(QStringLiteral("id"), m_customer->value(QStringLiteral("id")));
    row.insert(QStringLiteral("name"), name);
    row.insert(QStringLiteral("phone"), m_phone->text().trimmed());
    row.insert(QStringLiteral("address"), m_address->text().trimmed());
    row.insert(QStringLiteral("deleted"), 0);
    try {
        // saveCustomer() runs before the insert, so a throw leaves both the row's id and m_saved
        // untouched. The id it returns is added to the row, or replaces the one already there.
        row.insert(QStringLiteral("id"), db->saveCustomer(row));
    } catch (const DbError& e) {
        // Nothing was saved; the entered values stay for another try.
        m_error->setText(tovik::tr(QStringLiteral("Could not save the customer.")) + QLatin1Char(' ') + e.message());
        m_error->show();
        return;
    }
    // Set before accept(), so the row is in place for accepted() handlers and when exec() returns.
    m_saved = row;
    accept();
}

std::optional<Row> showCustomerForm(Session& session, QWidget* parent, const std::optional<Row>& customer)
{
    CustomerForm form(session, customer, parent);
    // The result code is not needed, since an unset m_saved already means that nothing was saved.
    form.exec();
    return form.saved();
}

} // namespace tovik
