#pragma once

#include <QDialog>

#include <optional>

class QLineEdit;
class QLabel;
class QPushButton;

namespace tovik {

struct CartLine;

// The answer of the line-discount dialog: percent or amount, and the value.
struct LineDiscountAnswer {
    bool percent = false;
    double value = 0;
};

// "Discount - " + the product: amount or percent, the value, and "Remove" for a line that
// already has a discount.
class LineDiscountDialog : public QDialog {
    Q_OBJECT

public:
    LineDiscountDialog(const CartLine& line, const QString& currency, QWidget* parent = nullptr);

    static std::optional<LineDiscountAnswer> ask(const CartLine& line, const QString& currency, QWidget* parent);
    std::optional<LineDiscountAnswer> answer() const { return m_answer; }
    QLineEdit* field() const { return m_field; }

private:
    void setPercent(bool percent);

    std::optional<LineDiscountAnswer> m_answer;
    bool m_percent = false;
    QString m_currency;
    QLineEdit* m_field = nullptr;
    QLabel* m_suffix = nullptr;
    QPushButton* m_amountButton = nullptr;
    QPushButton* m_percentButton = nullptr;
};

} // namespace tovik
