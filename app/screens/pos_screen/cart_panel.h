#pragma once

#include <QHash>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QScrollArea;

namespace tovik {

class AppContext;
class CartState;
class SegmentedSwitch;
class IconTextButton;
class Session;

// The current bill: its lines, the bill discount, tax, total and "Pay". Rebuilds from the
// cart on every change; the discount box keeps what the cashier typed until the cart's
// revision says the discount was reset or replaced from elsewhere.
class CartPanel : public QWidget {
    Q_OBJECT

public:
    CartPanel(AppContext& ctx, bool inSheet, QWidget* parent = nullptr);

    bool inSheet() const { return m_inSheet; }
    QLineEdit* discountBox() const { return m_discountBox; }
    QPushButton* payButton() const;
    QString savesText() const;
    QString taxLabel() const;
    bool taxRowShown() const;
    QString totalText() const;
    SegmentedSwitch* discountSwitch() const { return m_discountSwitch; }
    QPushButton* holdButton() const { return m_hold; }
    QPushButton* heldButton() const { return m_held; }

    // Pay: the payment dialog, then the sale. False when cancelled or when the sale failed.
    bool _checkout();
    void rebuild();

signals:
    void sheetDone();
    void doneEditing();

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuildLines();
    void showHeld();

    AppContext& m_ctx;
    Session& m_session;
    CartState& m_cart;
    bool m_inSheet;
    int m_seenRevision = -1;
    QHash<const void*, class CartLineRow*> m_rows; // by line, reused while the line stays
    bool m_canDiscount = false;
    bool m_canPrice = false;
    bool m_inCheckout = false;

    QPushButton* m_hold = nullptr;
    QPushButton* m_held = nullptr;
    QToolButton* m_clear = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_lines = nullptr;
    QVBoxLayout* m_linesLayout = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_subtotal = nullptr;
    QWidget* m_discountRow = nullptr;
    SegmentedSwitch* m_discountSwitch = nullptr;
    QLineEdit* m_discountBox = nullptr;
    QLabel* m_percentSuffix = nullptr;
    QLabel* m_saves = nullptr;
    QWidget* m_taxRow = nullptr;
    QLabel* m_taxLabel = nullptr;
    QLabel* m_tax = nullptr;
    QLabel* m_total = nullptr;
    IconTextButton* m_pay = nullptr;
};

} // namespace tovik
