#pragma once

#include "core/db/db_util.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;

namespace tovik {

class Session;

// "New customer" / "Edit customer": name, phone and address. Saving needs a name.
class CustomerForm : public QDialog {
    Q_OBJECT

public:
    CustomerForm(Session& session, const std::optional<Row>& customer, QWidget* parent = nullptr);

    std::optional<Row> saved() const { return m_saved; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* phoneField() const { return m_phone; }
    QLineEdit* addressField() const { return m_address; }
    void save();

private:
    Session& m_session;
    std::optional<Row> m_customer;
    std::optional<Row> m_saved;
    QLineEdit* m_name;
    QLineEdit* m_phone;
    QLineEdit* m_address;
    QLabel* m_error;
};

// Shows the form; the saved row (the entered values and the id), or none when cancelled.
std::optional<Row> showCustomerForm(Session& session, QWidget* parent,
                                    const std::optional<Row>& customer = std::nullopt);

} // namespace tovik
