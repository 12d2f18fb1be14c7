#pragma once

#include "core/db/db_util.h"
#include "screens/sales_screen/sale_dialog.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

namespace tovik {

class AppContext;
class DayBar;
class DbView;
class SaleListModel;
class Session;
class Text;

// "Sales history": one day's sales, newest first, with the day's count and takings; a sale
// opens for a reprint, a return or a void. A sale of any day is found by its invoice number,
// typed or scanned from the customer's receipt.
class SalesScreen : public QWidget {
    Q_OBJECT

public:
    explicit SalesScreen(AppContext& ctx, QWidget* parent = nullptr);

    // Opens the sale dialog for a row of `sales`.
    SaleDialog* _open(const Row& sale);
    // Finds the sale with that invoice number, shows its day and opens it.
    void findInvoice(const QString& text);

    DayBar* dayBar() const { return m_dayBar; }
    DbView* query() const { return m_query; }
    SaleListModel* model() const { return m_model; }
    QListView* list() const { return m_list; }
    Text* countText() const { return m_count; }
    QLabel* takingsText() const { return m_takings; }
    Text* emptyText() const { return m_empty; }
    QLineEdit* invoiceField() const { return m_find; }
    SaleDialog* openDialog() const { return m_dialog; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rerun();
    void showRows(const QVariant& value);
    void refreshSummary();

    AppContext& m_ctx;
    Session& m_session;
    DayBar* m_dayBar;
    DbView* m_query;
    SaleListModel* m_model;
    QListView* m_list;
    QStackedWidget* m_stack;
    Text* m_count;
    QLabel* m_takings;
    Text* m_empty;
    QLineEdit* m_find;
    QPointer<SaleDialog> m_dialog;
};

} // namespace tovik
