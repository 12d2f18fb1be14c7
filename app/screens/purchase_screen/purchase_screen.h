#pragma once

#include "core/db/db_util.h"

#include <QWidget>

class QLineEdit;
class QListView;
class QStackedWidget;
class QTabWidget;
class QTimer;

namespace tovik {

class AppContext;
class DbView;
class ReceiveDialog;
class RowListModel;
class Session;

// "Stock in": goods received, picked from the list or scanned, and the history of receipts.
class PurchaseScreen : public QWidget {
    Q_OBJECT

public:
    explicit PurchaseScreen(AppContext& ctx, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }
    QLineEdit* search() const { return m_search; }
    DbView* productsView() const { return m_productsView; }
    DbView* historyView() const { return m_historyView; }
    RowListModel* products() const { return m_products; }
    RowListModel* history() const { return m_history; }

    // Opens the receive dialog for a product; what it records when it closes with "Add stock".
    ReceiveDialog* _receive(const Row& product);
    // Enter in the search field: a scanned barcode opens its product.
    void _submit(const QString& text);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rerun();
    void record(ReceiveDialog* dialog, const Row& product);
    void retranslate();

    AppContext& m_ctx;
    Session& m_session;
    QTabWidget* m_tabs;
    QLineEdit* m_search;
    QTimer* m_rerun;
    DbView* m_productsView;
    DbView* m_historyView;
    RowListModel* m_products;
    RowListModel* m_history;
    QStackedWidget* m_productStack;
    QStackedWidget* m_historyStack;
};

} // namespace tovik
