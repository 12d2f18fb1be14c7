/*
 * Declares a screen widget that keeps references to the application context and its session, both
 * of which must outlive it. The child widgets, model and delegate are held as plain pointers,
 * since Qt's parent tree deletes them; the accessors lend them out without passing ownership.
 * Buttons, chip and list go through the same public actions that outside callers can use.
 */
#pragma once

#include <QWidget>

#include <optional>

class QLineEdit;
class QListView;
class QPushButton;
class QToolButton;
class QStackedWidget;

namespace tovik {

class AppContext;
class DbView;
class ProductRowsModel;
class ProductTileDelegate;
class Session;
class TrButton;

// The catalogue: every product with its price and stock, searched as one types, as a grid
// or a list, optionally only what runs low. Opens the product form and the label screen.
class ProductsScreen : public QWidget {
    Q_OBJECT

public:
    // Row limit sent with each product query, so a broad search may list fewer products than
    // match.
    static constexpr int kLimit = 1000;

    explicit ProductsScreen(AppContext& ctx, QWidget* parent = nullptr);

    bool _isGrid() const;
    void _setGrid(bool grid);
    void setLowOnly(bool low);
    bool lowOnly() const { return m_lowOnly; }
    void openProduct(int row);
    void addProduct();
    void openLabels();
    void importCsv();
    void exportCsv();

    QLineEdit* searchField() const { return m_search; }
    QListView* productView() const { return m_view; }
    ProductRowsModel* productModel() const { return m_model; }
    ProductTileDelegate* delegate() const { return m_delegate; }
    DbView* productQuery() const { return m_query; }
    QPushButton* lowStockChip() const { return m_lowChip; }
    QToolButton* gridToggle() const { return m_gridToggle; }
    TrButton* addButton() const { return m_add; }
    QWidget* emptyText() const { return m_empty; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rerunQuery();
    void showResult(const QVariant& value);
    void applyViewMode();
    void applyAccess();
    void placeAddButton();
    void retranslate();

    AppContext& m_ctx;
    Session& m_session;
    // Mirrors the checked state of the chip; change it through setLowOnly(), which updates both
    // and runs the query.
    bool m_lowOnly = false;
    bool m_enterWaiting = false; // Enter came before the answer for the text
    // Empty until the view is switched on this screen; from then on it outranks the saved
    // preference and the window width.
    std::optional<bool> m_grid;

    QToolButton* m_labelsButton = nullptr;
    QToolButton* m_gridToggle = nullptr;
    QToolButton* m_csvButton = nullptr;
    QPushButton* m_lowChip = nullptr;
    QLineEdit* m_search = nullptr;
    DbView* m_query = nullptr;
    QStackedWidget* m_results = nullptr;
    QListView* m_view = nullptr;
    ProductRowsModel* m_model = nullptr;
    ProductTileDelegate* m_delegate = nullptr;
    QWidget* m_empty = nullptr;
    // Null until the end of construction, which event handlers test before they touch the widgets.
    TrButton* m_add = nullptr;
};

} // namespace tovik
