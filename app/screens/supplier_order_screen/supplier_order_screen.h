#pragma once

#include "core/db/db_util.h"

#include <QDialog>
#include <QPushButton>
#include <QWidget>

#include <optional>

class QLineEdit;
class QListView;
class QTableView;

namespace tovik {

class AppContext;
class DbView;
class OrderLinesModel;
class RowListModel;
class Session;
class Spinner;
class Text;
class TrButton;

// "Add a product": up to 50 products, then those matching the typed text.
class ProductPicker : public QDialog {
    Q_OBJECT

public:
    ProductPicker(Session& session, QWidget* parent = nullptr);
    QLineEdit* search() const { return m_search; }
    RowListModel* model() const { return m_model; }
    DbView* view() const { return m_view; }
    std::optional<Row> picked() const { return m_picked; }
    void pick(int row);

private:
    void rerun();
    QLineEdit* m_search;
    DbView* m_view;
    RowListModel* m_model;
    std::optional<Row> m_picked;
};

// The order's send button: its text carries "&", which a button would take for a shortcut mark.
class SendButton : public QPushButton {
    Q_OBJECT

public:
    explicit SendButton(QWidget* parent = nullptr);
    void setSource(const QString& english);
    QString source() const { return m_source; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QString m_source;
};

// An order for one supplier: the products at or below their minimum with a suggested
// quantity, adjusted, unticked or added to, then sent by SMS through the composer.
class SupplierOrderScreen : public QWidget {
    Q_OBJECT

public:
    SupplierOrderScreen(AppContext& ctx, const Row& supplier, QWidget* parent = nullptr);

    OrderLinesModel* lines() const { return m_lines; }
    SendButton* sendButton() const { return m_send; }
    Text* intro() const { return m_intro; }
    bool loaded() const { return m_loaded; }

    void _pickProduct();
    void _send();

private:
    void _loadLow();
    void refresh();

    AppContext& m_ctx;
    Session& m_session;
    Row m_supplier;
    OrderLinesModel* m_lines;
    Spinner* m_spinner;
    QWidget* m_body;
    Text* m_intro;
    QTableView* m_table;
    SendButton* m_send;
    bool m_loaded = false;
};

} // namespace tovik
