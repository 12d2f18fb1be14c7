/*
 * Lets the user enter or change a supplier's name, phone and address and writes them to the shop
 * database. The constructor fills the fields from the given row, if there is one; save() checks,
 * stores and closes. The stored row is the dialog's result, and showSupplierForm wraps the whole
 * exchange in one blocking call.
 */
#include "screens/suppliers_screen/supplier_form.h"

#include "core/db/app_db.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "screens/customers_screen/party_parts.h"
#include "screens/ui/dialog_parts.h"
#include "screens/ui/error_text.h"
#include "screens/ui/text.h"
#include "screens/ui/tr_button.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace tovik {

SupplierForm::SupplierForm(Session& session, const std::optional<Row>& supplier, QWidget* parent)
    : QDialog(parent), m_session(session), m_supplier(supplier)
{
    const QString title = supplier ? QStringLiteral("Edit supplier") : QStringLiteral("New supplier");
    setWindowTitle(tovik::tr(title));
    setMinimumWidth(380);
    QVBoxLayout* col = setUpDialog(this, QStringLiteral("supplierForm"), title);
    // The key serves twice: it picks the value from the row and names the input, so "phone" gives
    // "phoneField".
    auto field = [&](const QString& label, const QString& key) {
        col->addWidget(new Text(label, this));
        auto* e = new QLineEdit(supplier ? supplier->value(key).toString() : QString(), this);
        e->setObjectName(key + QStringLiteral("Field"));
        e->setMinimumHeight(42);
        alignToLayout(e);
        col->addWidget(e);
        return e;
    };
    m_name = field(QStringLiteral("Supplier / company name *"), QStringLiteral("name"));
    m_phone = field(QStringLiteral("Phone"), QStringLiteral("phone"));
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_address = field(QStringLiteral("Address"), QStringLiteral("address"));
    m_error = new ErrorText(QStringLiteral("formError"), this);
    col->addWidget(m_error);
    TrButton* save = addDialogButtons(this, col, QStringLiteral("Save"), QStringLiteral("saveButton"));
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &SupplierForm::save);
    m_name->setFocus();
}

void SupplierForm::save()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty())
        return; // stays open: the label says the name is needed
    AppDb* db = m_session.db();
    if (!db)
        return;
    Row row;
    // The id is passed on only when an existing supplier is edited; without it the row goes to
    // saveSupplier as a new one.
    if (m_supplier && !m_supplier->value(QStringLiteral("id")).toString().isEmpty())
        row.insert(QStringLiteral("id"), m_supplier->value(QStringLiteral("id")));
    row.insert(QStringLiteral("name"), name);
    row.insert(QStringLiteral("phone"), m_phone->text().trimmed());
    row.insert(QStringLiteral("address"), m_address->text().trimmed());
    row.insert(QStringLiteral("deleted"), 0);
    try {
        // The returned id is put into the row so that callers get it for a new supplier too. If
        // saveSupplier throws, the insert does not happen.
        row.insert(QStringLiteral("id"), db->saveSupplier(row));
    } catch (const DbError&) {
        // Nothing was saved; what was typed stays for another try.
        m_error->setMessage(QStringLiteral("Could not save the supplier."));
        return;
    }
    // Set only after a successful save, so after Cancel saved() is empty.
    m_saved = row;
    accept();
}

std::optional<Row> showSupplierForm(Session& session, QWidget* parent, const std::optional<Row>& supplier)
{
    SupplierForm form(session, supplier, parent);
    // The result code can be ignored because saved() already tells a save from a cancel.
    form.exec();
    return form.saved();
}

} // namespace tovik
