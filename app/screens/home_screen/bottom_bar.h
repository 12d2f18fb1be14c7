#pragma once

#include "screens/home_screen/nav_item.h"

#include <QWidget>

namespace tovik {

// The narrow layout's navigation: one destination per bar entry and a last one, "More".
// 68 high with rounded top corners; the selected destination sits on a tinted pill.
class BottomBar : public QWidget {
    Q_OBJECT

public:
    BottomBar(const QList<NavItem>& items, QWidget* parent = nullptr);

    void setSelected(int index);
    int selected() const { return m_selected; }
    int count() const { return int(m_items.size()) + 1; }
    // The label a destination shows (bar entries through trUr in Urdu, "More" through tr).
    QString labelAt(int index) const;
    QRect destinationRect(int index) const;
    QSize sizeHint() const override { return {400, 68}; }

signals:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QList<NavItem> m_items;
    int m_selected = 0;
};

} // namespace tovik
