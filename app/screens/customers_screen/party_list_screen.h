/*
 * Declares one screen class for both customers and suppliers, with the Kind given at construction
 * deciding the texts, the queries and whether a total card exists. The private rerun() and show()
 * form the loop from search text to displayed rows, while open() and add() lead to other pages and
 * forms.
 */
#pragma once

#include "core/db/db_util.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QTimer;

namespace tovik {

class AppContext;
class DbView;
class FloatingButton;
class RowDelegate;
class RowListModel;
class Session;
class Text;

// The list of customers or of suppliers with their balances and a search; a row opens the
// party's page.
class PartyListScreen : public QWidget {
    Q_OBJECT

public:
    enum class Kind { Customers, Suppliers };
    PartyListScreen(AppContext& ctx, Kind kind, QWidget* parent = nullptr);

    QLineEdit* search() const { return m_search; }
    DbView* view() const { return m_view; }
    RowListModel* model() const { return m_model; }
    QListView* list() const { return m_list; }
    // Null for customers, as is totalAmount(), so callers have to check.
    QWidget* totalCard() const { return m_totalCard; }
    QLabel* totalAmount() const { return m_totalAmount; }
    FloatingButton* addButton() const { return m_add; }

    void open(const Row& row);
    void add();

private:
    void rerun();
    void show(const Rows& rows);

    AppContext& m_ctx;
    Session& m_session;
    Kind m_kind;
    QLineEdit* m_search;
    // Delays rerun() to the next event loop pass after a change in m_search.
    QTimer* m_rerun;
    DbView* m_view;
    QStackedWidget* m_stack;
    RowListModel* m_model;
    RowDelegate* m_delegate;
    QListView* m_list;
    QWidget* m_totalCard = nullptr;
    QLabel* m_totalAmount = nullptr;
    FloatingButton* m_add;
};

// Fixes the kind to customers, so the screen can be built from a context and a parent alone.
class CustomersScreen : public PartyListScreen {
    Q_OBJECT

public:
    explicit CustomersScreen(AppContext& ctx, QWidget* parent = nullptr);
};

} // namespace tovik
