/*
 * Covers the window with a dimmed layer and holds a CartPanel in a box at the bottom. Positions
 * are set by hand in place(), once at construction and again whenever the window, watched through
 * an event filter, is resized. The panel's sheetDone, Escape and a press outside the box all end
 * in close().
 */
#include "screens/pos_screen/cart_sheet.h"

#include "root/theme.h"
#include "screens/pos_screen/cart_panel.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

namespace tovik {

CartSheet::CartSheet(AppContext& ctx, QWidget* window) : QWidget(window)
{
    setObjectName(QStringLiteral("cartSheet"));
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("cartSheetBox"));
    m_box->setAttribute(Qt::WA_StyledBackground);
    m_box->setStyleSheet(QStringLiteral("QWidget#cartSheetBox { background: %1; border-top-left-radius: 24px;"
                                        " border-top-right-radius: 24px; }")
                             .arg(currentTheme().card.name()));
    auto* col = new QVBoxLayout(m_box);
    col->setContentsMargins(0, 8, 0, 0);
    m_panel = new CartPanel(ctx, true, m_box);
    col->addWidget(m_panel);
    connect(m_panel, &CartPanel::sheetDone, this, &CartSheet::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &CartSheet::close);
    window->installEventFilter(this);
    place();
    show();
    raise();
}

// Deletion is deferred because the call can come from a signal of the sheet's own panel, which is
// still in use at that moment.
void CartSheet::close()
{
    hide();
    deleteLater();
}

void CartSheet::place()
{
    QWidget* w = parentWidget();
    setGeometry(w->rect());
    // As tall as the lesser of 85 % of the window and the window less a margin of 24.
    const int h = std::min(int(w->height() * 0.85), w->height() - 24);
    // A window 800 high gives min(680, 776) = 680, so the box starts at 120. Below a height of 160
    // the margin decides: 100 gives min(85, 76) = 76.
    m_box->setGeometry(0, w->height() - h, w->width(), h);
}

void CartSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 110));
}

void CartSheet::mousePressEvent(QMouseEvent* event)
{
    // A press inside the box that no child accepts also ends up here, so the position has to be
    // tested.
    if (!m_box->geometry().contains(event->position().toPoint()))
        close();
}

bool CartSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

} // namespace tovik
