#pragma once

#include "screens/home_screen/nav_item.h"

#include <QAbstractButton>

class QVariantAnimation;

namespace tovik {

// A sidebar entry: the gradient icon badge and the label in white; the selected tile is
// lit, bold and carries a dot in its accent. The change of selection animates.
class NavTile : public QAbstractButton {
    Q_OBJECT

public:
    NavTile(const NavItem& item, QWidget* parent = nullptr);

    const NavItem& item() const { return m_item; }
    void setSelected(bool selected, bool animate = true);
    bool selected() const { return m_selected; }
    QSize sizeHint() const override { return {232, 50}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    NavItem m_item;
    bool m_selected = false;
    qreal m_lit = 0; // 0 plain … 1 selected
    QVariantAnimation* m_anim = nullptr;
};

// The icon badge of a navigation tile: a rounded square with a diagonal gradient of the
// accent, a soft shadow in it, and the icon in white.
void paintIconBadge(class QPainter& p, const QRectF& box, const QColor& accent, const QString& icon);

} // namespace tovik
