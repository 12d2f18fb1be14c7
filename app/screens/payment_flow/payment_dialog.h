#pragma once

#include "core/db/db_util.h"

#include <QDialog>

#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QHBoxLayout;
class QStringListModel;

namespace tovik {

class DbView;
class Session;

// What the payment dialog answers: the amount handed over (may exceed the total), the
// method as stored ("Cash", "Card", "Wallet"), the customer or none, and whether to print.
struct PaymentResult {
    double paid = 0;
    QString method;
    std::optional<Row> customer;
    bool print = false;
};

// Takes the payment of one bill: method, what the customer gives, change or credit, the
// customer, the receipt. A walk-in customer must pay in full. The till keeps one per window
// and starts it afresh for every bill (`prepare`), so "Pay" builds nothing.
class PaymentDialog : public QDialog {
    Q_OBJECT

public:
    static QString amountText(double amount);
    PaymentDialog(Session& session, double total, QWidget* parent = nullptr);

    // The dialog of `window` for a bill of `total`, as if new: the one kept there when it was
    // built for the same store, language and theme and is not open, otherwise a new one.
    static PaymentDialog* forBill(Session& session, double total, QWidget* window);
    // A new bill: its total, the amount selected, cash, a walk-in customer, the receipt as the
    // preference says, no message, no answer.
    void prepare(double total);

    // Suggested amounts: the total rounded up to whole notes, above the total, at most four.
    static QList<double> _quick(double total);

    void _setPaid(double amount);
    void setMethod(const QString& method);
    void setCustomer(const std::optional<Row>& customer);
    // "Complete sale": answers, or shows why not and stays open.
    void complete();

    std::optional<PaymentResult> result() const { return m_result; }
    double total() const { return m_total; }
    double paidNum() const;
    QString method() const { return m_method; }
    QString error() const { return m_error; }
    QLineEdit* amountField() const { return m_amount; }
    QString statusTitle() const;
    QString statusAmount() const;
    QPushButton* completeButton() const { return m_complete; }
    QComboBox* customerBox() const { return m_customers; }
    QCheckBox* printBox() const { return m_print; }
    // "Exact" and the suggested amounts of this bill.
    QList<QPushButton*> quickButtons() const { return m_quickButtons.mid(0, int(m_quickAmounts.size())); }

protected:
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    static QString buildKey(Session& session);
    void handBackActivation();
    void refresh();
    void fillCustomers(const QVariant& names);
    void addCustomer();

    Session& m_session;
    QString m_builtFor;
    bool m_shownBefore = false;
    double m_total = 0;
    QString m_method = QStringLiteral("Cash");
    std::optional<Row> m_customer;
    QString m_error;
    std::optional<PaymentResult> m_result;
    // The customers as listed, by position after "Walk-in customer"; `m_customersHash` tells
    // an unchanged list, which is then not put in again.
    QStringList m_customerIds;
    QStringList m_customerNames;
    size_t m_customersHash = 0;
    bool m_customersShown = false;

    QLabel* m_totalLabel = nullptr;
    QLabel* m_currencyLabel = nullptr;
    QLineEdit* m_amount = nullptr;
    QButtonGroup* m_methods = nullptr;
    QList<QPushButton*> m_quickButtons; // "Exact" and four suggested amounts, the unused hidden
    QList<double> m_quickAmounts;
    QStringListModel* m_customerModel = nullptr;
    QWidget* m_statusBox = nullptr;
    QLabel* m_statusTitle = nullptr;
    QLabel* m_statusAmount = nullptr;
    QComboBox* m_customers = nullptr;
    DbView* m_customerView = nullptr;
    QCheckBox* m_print = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_complete = nullptr;
};

} // namespace tovik
