#pragma once

#include <QDialog>

class QVBoxLayout;

namespace tovik {

class CartState;

// "Held bills": the parked bills, oldest first; tapping one recalls it and closes, the
// delete button drops it and the list follows the cart at once.
class HeldBillsDialog : public QDialog {
    Q_OBJECT

public:
    HeldBillsDialog(CartState& cart, const QString& currency, QWidget* parent = nullptr);

private:
    void fill();

    CartState& m_cart;
    QString m_currency;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
};

} // namespace tovik
