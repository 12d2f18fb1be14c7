#pragma once

#include <QDialog>

class QLineEdit;

namespace tovik {

// A money amount (and, for a payment made, a note): "Receive payment", "Pay supplier".
class AmountDialog : public QDialog {
    Q_OBJECT

public:
    AmountDialog(const QString& objectName, const QString& title, const QString& amountLabel, const QString& action,
                 bool withNote, QWidget* parent);

    QLineEdit* amountField() const { return m_amount; }
    QLineEdit* noteField() const { return m_note; }
    // The amount as parsed, 0 for a blank or unreadable text.
    double amount() const;
    QString note() const;

private:
    QLineEdit* m_amount;
    QLineEdit* m_note = nullptr;
};

} // namespace tovik
