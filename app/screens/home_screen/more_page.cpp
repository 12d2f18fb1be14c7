/*
 * Lays out the page behind "More": a painted header naming the shop and the person at work, above
 * a scrolling two-column grid of tiles. The content is read from the session and the item list
 * once, in the constructor, so a different operator or section list needs a new page, which
 * HomeScreen creates. A click on a tile leaves as open with the tile's screen id, and the receiver
 * decides what that id does.
 */
#include "screens/home_screen/more_page.h"

#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "screens/home_screen/app_icon.h"
#include "screens/home_screen/more_tile.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tovik {
namespace {

// Diagonal brand gradient with rounded lower corners.
class MoreHeader : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The corners are quarter circles of radius 28, cut from boxes of 56. Qt counts angles
    // counter-clockwise from three o'clock, so the sweeps of -90 run clockwise: from the right
    // edge to the bottom, then from the bottom (270) to the left edge. Closing the path draws the
    // left side.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, QColor(0xFF6366F1));
        g.setColorAt(0.5, QColor(0xFF7C3AED));
        g.setColorAt(1, QColor(0xFF4C1D95));
        QPainterPath path;
        const QRectF r = rect();
        path.moveTo(r.topLeft());
        path.lineTo(r.topRight());
        path.lineTo(r.right(), r.bottom() - 28);
        path.arcTo(QRectF(r.right() - 56, r.bottom() - 56, 56, 56), 0, -90);
        path.lineTo(r.left() + 28, r.bottom());
        path.arcTo(QRectF(r.left(), r.bottom() - 56, 56, 56), 270, -90);
        path.closeSubpath();
        p.fillPath(path, g);
    }
};

} // namespace

MorePage::MorePage(Session& session, const QList<NavItem>& items, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("morePage"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);

    auto* header = new MoreHeader(this);
    header->setMinimumHeight(112);
    auto* hrow = new QHBoxLayout(header);
    hrow->setContentsMargins(22, 22, 22, 26);
    hrow->setSpacing(14);
    auto* icon = new QLabel(header);
    icon->setPixmap(roundedAppIcon(52, devicePixelRatioF()));
    hrow->addWidget(icon);
    auto* names = new QVBoxLayout;
    auto* shop = new QLabel(session.shopName(), header);
    shop->setObjectName(QStringLiteral("moreShop"));
    QFont sf = shop->font();
    sf.setPointSizeF(sf.pointSizeF() * 1.35);
    sf.setBold(true);
    shop->setFont(sf);
    // Without staff the account's own name is shown. With staff it is the operator's name, and no
    // operator row means the owner is at the till.
    const QString who = !session.hasStaff()     ? session.user().value(QStringLiteral("name")).toString()
                        : session.operatorRow() ? session.operatorName()
                                                : tovik::tr(QStringLiteral("Owner"));
    auto* person = new QLabel(who, header);
    person->setObjectName(QStringLiteral("morePerson"));
    shop->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    person->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.8); background: transparent;"));
    names->addWidget(shop);
    names->addWidget(person);
    hrow->addLayout(names, 1);
    col->addWidget(header);

    // Has no parent yet; the scroll area takes ownership in setWidget.
    auto* body = new QWidget;
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setSpacing(12);
    QList<NavItem> tiles = items;
    if (session.hasStaff())
        tiles << lockNavItem();
    for (int i = 0; i < tiles.size(); ++i) {
        auto* tile = new MoreTile(tiles[i], body);
        // Copied for the lambda, since the tiles list ends with the constructor.
        const QString screen = tiles[i].screen;
        connect(tile, &QAbstractButton::clicked, this, [this, screen] { emit open(screen); });
        // Fills row by row: tile 2 goes to row 1, column 0.
        grid->addWidget(tile, i / 2, i % 2);
        m_labels << tiles[i].label;
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // Gives the spare height to the first empty row, keeping the tiles at the top. Both 7 and 8
    // tiles use rows 0 to 3, and the formula yields 4.
    grid->setRowStretch(int(tiles.size() + 1) / 2, 1);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    col->addWidget(scroll, 1);
}

} // namespace tovik
