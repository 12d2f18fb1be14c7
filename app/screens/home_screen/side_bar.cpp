/*
 * Builds the navigation column and keeps it in step with the session and the window height. The
 * constructor makes the tiles once from the given items; a click is reported as chosen(index), and
 * the highlight moves when setSelected() is called with an index. refresh() rewrites the shop and
 * operator names, while resizeEvent() shares the free height among the tiles. The gradient is
 * painted by the bar itself, so what lies on it is given a transparent background.
 */
#include "screens/home_screen/side_bar.h"

#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "screens/home_screen/app_icon.h"
#include "screens/home_screen/nav_tile.h"
#include "screens/home_screen/sync_status_block.h"
#include "screens/icons/material_icon.h"
#include "screens/ui/text.h"
#include "screens/ui/toast_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tovik {

// The items are read only here, and m_tiles keeps their order. An index therefore means the same
// in items, in chosen() and in setSelected(); a different set of sections needs a new bar.
SideBar::SideBar(Session& session, SyncService& sync, const QList<NavItem>& items, QWidget* parent)
    : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("sideBar"));
    setFixedWidth(248);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 18, 0, 12);
    col->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 0, 18, 8);
    header->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setPixmap(roundedAppIcon(44, devicePixelRatioF()));
    icon->setFixedSize(44, 44);
    header->addWidget(icon);
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    auto* title = new Text(QStringLiteral("Tovik POS"), this);
    QFont tf = title->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.3);
    tf.setWeight(QFont::ExtraBold);
    title->setFont(tf);
    m_shop = new QLabel(this);
    m_shop->setObjectName(QStringLiteral("sideBarShop"));
    for (QLabel* l : {static_cast<QLabel*>(title), m_shop})
        l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // Replaces the plain white from the loop, because setStyleSheet() overwrites the earlier sheet
    // instead of adding to it.
    m_shop->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.7); background: transparent;"));
    names->addWidget(title);
    names->addWidget(m_shop);
    header->addLayout(names, 1);
    col->addLayout(header);

    auto* list = new QWidget;
    list->setAttribute(Qt::WA_TranslucentBackground);
    list->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* tiles = new QVBoxLayout(list);
    tiles->setContentsMargins(0, 4, 0, 4);
    tiles->setSpacing(2);
    for (int i = 0; i < items.size(); ++i) {
        auto* tile = new NavTile(items[i], list);
        // The position is captured by value, so the tile goes on reporting its own index after the
        // loop has moved on.
        connect(tile, &QAbstractButton::clicked, this, [this, i] { emit chosen(i); });
        tiles->addWidget(tile);
        m_tiles << tile;
    }
    // Takes up spare height below the last tile, so the tiles stay together at the top when they
    // have reached their full height.
    tiles->addStretch();
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A thin light bar on the gradient, not the page's grey one, when the tiles overflow.
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 4px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,0.28); border-radius: 3px; min-height: 32px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    // A viewport that filled its own background would cover the gradient behind the tiles.
    scroll->viewport()->setAutoFillBackground(false);
    col->addWidget(scroll, 1);

    m_status = new SyncStatusBlock(session, sync, this);
    m_status->setProperty(ToastBar::kToastKeepsClear, true); // what waits to sync stays in view
    col->addWidget(m_status);

    // Decided once, at construction. Without staff m_operator stays null, which refresh() and
    // resizeEvent() test before they use it or reserve room for its row.
    if (session.hasStaff()) {
        auto* line = new QFrame(this);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.18); margin: 0 16px;"));
        col->addWidget(line);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(18, 2, 10, 0);
        auto* person = new QLabel(this);
        person->setPixmap(
            materialPixmap(QStringLiteral("person"), QColor(255, 255, 255, 200), 20, devicePixelRatioF()));
        row->addWidget(person);
        m_operator = new QLabel(this);
        m_operator->setObjectName(QStringLiteral("sideBarOperator"));
        m_operator->setStyleSheet(QStringLiteral("color: white; background: transparent; font-weight: 600;"));
        row->addWidget(m_operator, 1);
        auto* lock = new QPushButton(materialIcon(QStringLiteral("lock"), Qt::white, 18), QString(), this);
        lock->setObjectName(QStringLiteral("lockButton"));
        lock->setText(tovik::tr(QStringLiteral("Lock")));
        lock->setCursor(Qt::PointingHandCursor);
        lock->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(255,255,255,0.12);"
                                           " border: none; padding: 6px 12px; border-radius: 10px; }"
                                           "QPushButton:hover { background: rgba(255,255,255,0.22); }"));
        connect(lock, &QPushButton::clicked, this, [this] { m_session.lock(); });
        row->addWidget(lock);
        col->addLayout(row);
    }
    // Comes last because it writes into m_shop and, where there is one, m_operator.
    refresh();
}

void SideBar::refresh()
{
    // The column has a fixed width, so a long name is cut with an ellipsis at 160 pixels instead
    // of being clipped or pushing at the layout.
    m_shop->setText(m_shop->fontMetrics().elidedText(m_session.shopName(), Qt::ElideRight, 160));
    // The owner at the till without a staff record of their own is "Owner", in the display language.
    const QString who = m_session.operatorRow() ? m_session.operatorName() : tovik::tr(QStringLiteral("Owner"));
    if (m_operator)
        m_operator->setText(m_operator->fontMetrics().elidedText(who, Qt::ElideRight, 110));
}

void SideBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // On a short window (1280 x 720 with every entry) the tiles close up, so the last entry
    // ("Settings") stays in sight without scrolling.
    const int other = m_status->sizeHint().height() + 6 + (m_operator ? 48 : 0);
    const int room = height() - 18 - 12 - 64 - other - 8; // margins, header, the tiles' own margins
    // With a height of 720, 11 tiles and an operator row, other is 62 + 6 + 48 = 116 and room is
    // 502. 502 / 11 gives 45, less 2 for the spacing makes tiles of 43. The result stays between
    // 38 and 50; when even 38 is too tall the list scrolls. The test for an empty list avoids a
    // division by zero.
    const int tileH = std::clamp(m_tiles.isEmpty() ? kTileH : room / int(m_tiles.size()) - 2, kCompactTileH, kTileH);
    // Tiles that already have the height are left alone, so a resize that doesn't change it causes
    // no new layout pass.
    for (NavTile* t : std::as_const(m_tiles))
        if (t->height() != tileH || t->minimumHeight() != tileH)
            t->setFixedHeight(tileH);
}

void SideBar::setSelected(int index)
{
    // One pass sets the new tile and clears the old one. An index outside the list, such as -1,
    // leaves no tile selected.
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setSelected(i == index);
}

void SideBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The gradient runs over the current height, so its middle colour stays at half height
    // whatever the window's size.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0xFF1E1B4B));
    g.setColorAt(0.5, QColor(0xFF312E81));
    g.setColorAt(1, QColor(0xFF4C1D95));
    p.fillRect(rect(), g);
}

} // namespace tovik
