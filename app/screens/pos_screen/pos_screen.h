#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QButtonGroup;
class QHBoxLayout;
class QLineEdit;
class QListView;
class QPushButton;
class QToolButton;
class QStackedWidget;
class QTimer;

namespace tovik {

class AppContext;
class CartPanel;
class CartSheet;
class DbView;
class ProductDelegate;
class ProductListModel;
class Session;

// The till: find products by typing, by category or with a barcode scanner (which types
// into the search field and presses Enter), and add them to the bill beside it.
class PosScreen : public QWidget {
    Q_OBJECT

public:
    explicit PosScreen(AppContext& ctx, QWidget* parent = nullptr);

    // What "ADD PRODUCT" of the not-found message does with the code.
    void setAddProductHandler(std::function<void(const QString&)> handler) { m_addProduct = std::move(handler); }

    void _submit(const QString& text);
    void _addByCode(const QString& code);
    void _notFound(const QString& code, bool inField = true);
    // Enter on a text that is no barcode: how many products hold it decides, once read.
    void _codeSearched(const QString& code, int submit, const QList<QVariantMap>& rows);
    bool _isGrid() const;
    void _setGrid(bool grid);
    void setCategory(const QString& category);

    bool isWideLayout() const { return m_wide; }
    QLineEdit* searchField() const { return m_search; }
    QListView* productView() const { return m_view; }
    ProductListModel* productModel() const { return m_model; }
    DbView* productQuery() const { return m_query; }
    CartPanel* cartPanel() const { return m_panel; }
    QPushButton* viewCartButton() const;
    QString viewCartText() const;
    CartSheet* openSheet();
    QStringList categoryChips() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rerunQuery();
    void showResult(const QVariant& value);
    void fillChips(const QStringList& categories);
    void applyLayout();
    void followWindowWidth();
    void applyViewMode();
    void refreshCartBar();
    void refreshHeader();
    void focusSearch();
    void restoreScanFocus();
    bool typingElsewhere() const;
    bool redirectScan(QObject* watched, class QKeyEvent* key);

    AppContext& m_ctx;
    Session& m_session;
    QString m_category;
    std::optional<bool> m_grid;
    bool m_wide = true;
    QStringList m_categories;
    std::function<void(const QString&)> m_addProduct;

    QToolButton* m_gridToggle = nullptr;
    QToolButton* m_fullToggle = nullptr;
    QLineEdit* m_search = nullptr;
    class ChipFlow* m_chipFlow = nullptr;
    QButtonGroup* m_chipGroup = nullptr;
    DbView* m_query = nullptr;
    QStackedWidget* m_results = nullptr;
    QListView* m_view = nullptr;
    ProductListModel* m_model = nullptr;
    ProductDelegate* m_delegate = nullptr;
    QWidget* m_cartBox = nullptr;
    CartPanel* m_panel = nullptr;
    class IconTextButton* m_viewCart = nullptr;
    QPointer<CartSheet> m_sheet;
    QTimer* m_rerun = nullptr;
    int m_submits = 0;      // Enters that went to the name search
    int m_openSearches = 0; // of them, not answered yet
    int m_textChanges = 0;
    int m_submittedAt = -1; // m_textChanges at the last of them
    class Text* m_emptyText = nullptr;
};

} // namespace tovik
