#pragma once

#include <QDialog>

class QLineEdit;

namespace tovik {

// "Owner PIN": one hidden field of up to 8 digits; Save hands the text back.
class OwnerPinDialog : public QDialog {
    Q_OBJECT

public:
    explicit OwnerPinDialog(QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    QString pin() const;

private:
    QLineEdit* m_field;
};

} // namespace tovik
