#pragma once

#include "core/db/app_db.h"

#include <QDialog>
#include <QHash>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace tovik {

class ErrorText;
class Session;
class TrButton;

// "Return items": how much of each open line comes back, whether it goes back into stock,
// what it is worth, and whether the customer is refunded or takes other goods instead.
class ReturnDialog : public QDialog {
    Q_OBJECT

public:
    enum class Choice { None, Refund, Exchange };

    // `openItems`: the sale's lines with something left to return, in item order.
    ReturnDialog(const Session& session, const Row& sale, const Rows& openItems, const QMap<QString, double>& returned,
                 QWidget* parent = nullptr);

    // What is left of a line to return: what was sold less what already came back.
    static double left(const Row& item, const QMap<QString, double>& returned);

    // Each open line whose field holds a number above 0, in item order.
    AppDb::ReturnQuantities picked() const;
    // The first problem with the picked quantities, or none.
    std::optional<QString> validate() const;
    double worth() const;

    Choice choice() const { return m_choice; }
    bool restock() const;

    QLineEdit* field(const QString& itemId) const { return m_fields.value(itemId); }
    QToolButton* allButton(const QString& itemId) const { return m_all.value(itemId); }
    QCheckBox* restockBox() const { return m_restock; }
    QLabel* worthText() const { return m_worth; }
    ErrorText* errorText() const { return m_error; }
    QLabel* soldText(const QString& itemId) const { return m_sold.value(itemId); }
    QLabel* creditNote() const { return m_note; }
    TrButton* refundButton() const { return m_refund; }
    TrButton* exchangeButton() const { return m_exchange; }

private:
    void choose(Choice choice);
    void refreshWorth();

    const Session& m_session;
    Row m_sale;
    Rows m_items;
    QMap<QString, double> m_returned;
    QHash<QString, QLineEdit*> m_fields;
    QHash<QString, QToolButton*> m_all;
    QHash<QString, QLabel*> m_sold;
    QCheckBox* m_restock = nullptr;
    QLabel* m_worth = nullptr;
    QLabel* m_note = nullptr;
    ErrorText* m_error = nullptr;
    TrButton* m_refund = nullptr;
    TrButton* m_exchange = nullptr;
    Choice m_choice = Choice::None;
};

} // namespace tovik
