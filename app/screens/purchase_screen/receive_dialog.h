#pragma once

#include "core/db/db_util.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace tovik {

class DbView;
class ErrorText;
class Session;

// Stock received for one product: quantity, cost, supplier, note and what was paid from
// the drawer; the figures follow every keystroke.
class ReceiveDialog : public QDialog {
    Q_OBJECT

public:
    ReceiveDialog(Session& session, const Row& product, QWidget* parent = nullptr);

    QLineEdit* qtyField() const { return m_qty; }
    QLineEdit* costField() const { return m_cost; }
    QLineEdit* paidField() const { return m_paid; }
    QLineEdit* noteField() const { return m_note; }
    QCheckBox* paidInFull() const { return m_full; }
    QComboBox* supplierChoice() const { return m_supplier; }
    QLabel* owedLabel() const { return m_owed; }
    QLabel* totalLabel() const { return m_total; }
    ErrorText* error() const { return m_error; }
    DbView* suppliersView() const { return m_suppliers; }

    double quantity() const;
    double cost() const;
    double total() const;
    // What is still owed after paying now: 0 while paid in full, never below 0.
    double owed() const;
    // None while paid in full.
    std::optional<double> paidNow() const;
    QString supplierId() const;
    void chooseSupplier(const QString& id);
    // "Add stock": closes when the entry can be stored, otherwise says why.
    void submit();

private:
    void refresh();
    void fillSuppliers(const Rows& rows);
    void newSupplier();

    Session& m_session;
    Row m_product;
    QString m_currency;
    QString m_unit;
    QLineEdit* m_qty;
    QLineEdit* m_cost;
    QLineEdit* m_note;
    QComboBox* m_supplier;
    QToolButton* m_addSupplier;
    QCheckBox* m_full;
    QWidget* m_paidBox;
    QLineEdit* m_paid;
    QLabel* m_owed;
    QLabel* m_total;
    ErrorText* m_error;
    DbView* m_suppliers;
    QString m_wanted; // a supplier to choose once the list has it
};

} // namespace tovik
