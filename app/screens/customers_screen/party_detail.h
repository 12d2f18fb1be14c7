#pragma once

#include "core/db/db_util.h"

#include <QWidget>

class QLabel;
class QListView;
class QStackedWidget;

namespace tovik {

class AppContext;
class DbView;
class RowListModel;
class Session;
class Text;
class TrButton;

// One customer's or supplier's page: the balance, the buttons to take or make a payment,
// to remind or order by SMS, and the ledger, newest first. Follows every store write.
class PartyDetail : public QWidget {
    Q_OBJECT

public:
    PartyDetail(AppContext& ctx, bool supplier, const Row& row, QWidget* parent = nullptr);

    DbView* view() const { return m_view; }
    RowListModel* ledger() const { return m_ledger; }
    double balance() const { return m_balance; }
    Text* balanceTitle() const { return m_balanceTitle; }
    QLabel* balanceAmount() const { return m_amount; }
    TrButton* remindButton() const { return m_remind; }
    TrButton* payButton() const { return m_pay; }

    void _receive(); // a customer's payment
    void _pay();     // a payment to the supplier
    void _remind();  // SMS to the customer
    void order();    // the supplier's SMS order
    void edit();
    void remove();
    void statement();

private:
    void show(const QVariantMap& value);

    AppContext& m_ctx;
    Session& m_session;
    bool m_supplier;
    Row m_row;
    double m_balance = 0;
    Rows m_rows;
    DbView* m_view;
    QWidget* m_body;
    Text* m_balanceTitle;
    QLabel* m_amount;
    TrButton* m_pay;
    TrButton* m_remind = nullptr;
    RowListModel* m_ledger;
    QStackedWidget* m_ledgerStack;
};

} // namespace tovik
