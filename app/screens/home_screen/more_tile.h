#pragma once

#include "screens/home_screen/nav_item.h"

#include <QAbstractButton>

namespace tovik {

// A tile of the "More" page: the icon at the top and the label at the bottom, white on a
// diagonal gradient from the accent to a darker accent. 1.25 times as wide as high.
class MoreTile : public QAbstractButton {
    Q_OBJECT

public:
    MoreTile(const NavItem& item, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return qRound(w / 1.25); }
    QSize sizeHint() const override { return {180, 144}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    NavItem m_item;
};

} // namespace tovik
