#pragma once

#include <QDialog>

class QComboBox;

namespace tovik {

class FormField;
class TrButton;

// "Cash in" / "Cash out": a category of that direction, an amount and a note.
class AddCashDialog : public QDialog {
    Q_OBJECT

public:
    AddCashDialog(bool isIn, QWidget* parent = nullptr);

    bool isIn() const { return m_in; }
    QString category() const;
    double amount() const;
    QString note() const;

    QComboBox* categoryBox() const { return m_category; }
    FormField* amountField() const { return m_amount; }
    FormField* noteField() const { return m_note; }
    TrButton* saveButton() const { return m_save; }

private:
    void save();

    bool m_in;
    QComboBox* m_category;
    FormField* m_amount;
    FormField* m_note;
    TrButton* m_save;
};

} // namespace tovik
