#pragma once

#include <QWidget>

namespace tovik {

class AppContext;
class CartPanel;

// The narrow window's bottom sheet with the cart panel, over a dimmed window. Tapping the
// dimmed part or finishing a sale closes it.
class CartSheet : public QWidget {
    Q_OBJECT

public:
    CartSheet(AppContext& ctx, QWidget* window);
    CartPanel* panel() const { return m_panel; }
    void close();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    QWidget* m_box;
    CartPanel* m_panel;
};

} // namespace tovik
