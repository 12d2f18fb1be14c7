#pragma once

#include "core/db/db_util.h"

#include <QDialog>

#include <optional>

class QLineEdit;

namespace tovik {

class ErrorText;
class Session;

// "New supplier" / "Edit supplier": company name, phone and address. Saving needs a name.
class SupplierForm : public QDialog {
    Q_OBJECT

public:
    SupplierForm(Session& session, const std::optional<Row>& supplier, QWidget* parent = nullptr);

    std::optional<Row> saved() const { return m_saved; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* phoneField() const { return m_phone; }
    QLineEdit* addressField() const { return m_address; }
    void save();

private:
    Session& m_session;
    std::optional<Row> m_supplier;
    std::optional<Row> m_saved;
    QLineEdit* m_name;
    QLineEdit* m_phone;
    QLineEdit* m_address;
    ErrorText* m_error;
};

// Shows the form; the saved row (the entered values and the id), or none when cancelled.
std::optional<Row> showSupplierForm(Session& session, QWidget* parent,
                                    const std::optional<Row>& supplier = std::nullopt);

} // namespace tovik
