#pragma once

#include "core/db/db_util.h"

#include <QHash>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLineEdit;
class QListView;
class QStackedWidget;

namespace tovik {

class AppContext;
class DbView;
class LabelCardDelegate;
class ProductRowsModel;
class Session;
class Text;
class TrButton;

// Pick products and how many labels of each, then print them in one job.
class LabelsScreen : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxCount = 500;

    explicit LabelsScreen(AppContext& ctx, QWidget* parent = nullptr);

    // Remembers the row; a count above 0 is kept (at most 500), 0 or less drops it.
    void _set(const Row& product, int count);
    int countOf(const QString& id) const { return m_counts.value(id); }
    int _total() const;
    // The job in the order products were first counted.
    QList<QPair<Row, int>> _items() const;
    void _print();
    void clear();
    bool busy() const { return m_busy; }

    QLineEdit* searchField() const { return m_search; }
    QListView* productView() const { return m_view; }
    ProductRowsModel* productModel() const { return m_model; }
    DbView* productQuery() const { return m_query; }
    TrButton* printButton() const { return m_printButton; }
    TrButton* clearButton() const { return m_clear; }
    Text* infoLine() const { return m_info; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rerunQuery();
    void showResult(const QVariant& value);
    void refresh();
    void placePrintButton();

    AppContext& m_ctx;
    Session& m_session;
    QStringList m_order; // ids in the order they were first counted
    QHash<QString, int> m_counts;
    QHash<QString, Row> m_products;
    bool m_busy = false;

    QLineEdit* m_search = nullptr;
    Text* m_info = nullptr;
    TrButton* m_clear = nullptr;
    DbView* m_query = nullptr;
    QStackedWidget* m_results = nullptr;
    QListView* m_view = nullptr;
    ProductRowsModel* m_model = nullptr;
    LabelCardDelegate* m_delegate = nullptr;
    TrButton* m_printButton = nullptr;
};

// Pushes the label screen on the window's page stack.
LabelsScreen* openLabelsScreen(AppContext& ctx, QWidget* context);

} // namespace tovik
