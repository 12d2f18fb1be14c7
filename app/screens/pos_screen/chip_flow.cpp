/*
 * Places chips one after another into a limited number of rows and offers the rest in a menu.
 * place() does both the measuring and the moving: the height and size hints call it without
 * applying, while setChips() and a resize apply the result. Only an applying run updates m_shown,
 * the index from which fillMenu() starts.
 */
#include "screens/pos_screen/chip_flow.h"

#include <QAbstractButton>
#include <QMenu>
#include <QResizeEvent>
#include <QToolButton>

namespace tovik {
namespace {

constexpr int kGap = 8;

} // namespace

ChipFlow::ChipFlow(int maxRows, QWidget* parent) : QWidget(parent), m_maxRows(maxRows)
{
    m_more = new QToolButton(this);
    m_more->setObjectName(QStringLiteral("moreCategories"));
    m_more->setText(QStringLiteral("…"));
    m_more->setFocusPolicy(Qt::NoFocus);
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_menu = new QMenu(m_more);
    m_more->setMenu(m_menu);
    m_more->hide();
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

// A chip that moves to a new parent is hidden by Qt; place() then shows those that fit.
// updateGeometry() tells the surrounding layout that the height may have changed.
void ChipFlow::setChips(const QList<QAbstractButton*>& chips)
{
    m_chips = chips;
    for (QAbstractButton* c : chips)
        c->setParent(this);
    place(width(), true);
    updateGeometry();
}

int ChipFlow::place(int width, bool apply)
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int rowH = m_chips.isEmpty() ? 0 : m_chips.first()->sizeHint().height();
    const QSize more = m_more->sizeHint().expandedTo(QSize(rowH, rowH));
    int x = 0, row = 0, shown = 0;
    QList<QRect> rects;
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        // A chip wider than the whole row is narrowed to the row's width, and never below 1.
        const int w = std::min(m_chips[i]->sizeHint().width(), std::max(1, width));
        if (x > 0 && x + w > width) {
            ++row;
            x = 0;
        }
        // On the last row a chip must leave room for the "more" chip unless it is the last one.
        const bool last = i == m_chips.size() - 1;
        // Take one row of width 300, a first chip of 140 and a "more" chip of 40. A second chip of
        // 120 would end at 148 + 120 = 268, but with gap and "more" chip it needs 316, so it goes
        // to the menu unless it is the last.
        const int need = (row == m_maxRows - 1 && !last) ? w + kGap + more.width() : w;
        if (row >= m_maxRows || (row == m_maxRows - 1 && x + need > width && !last))
            break;
        rects << QRect(x, row * (rowH + kGap), w, rowH);
        x += w + kGap;
        ++shown;
    }
    const bool overflow = shown < m_chips.size();
    // If not even the first chip could be placed, one row is still counted for the "more" chip.
    const int rows = m_chips.isEmpty() ? 0 : (rects.isEmpty() ? 1 : rects.last().y() / (rowH + kGap) + 1);
    if (apply) {
        // The rows are computed from the left and flipped for right-to-left: in a width of 300, a
        // chip at 0 that is 100 wide lands at 200.
        auto mirror = [&](QRect r) { return rtl ? QRect(width - r.x() - r.width(), r.y(), r.width(), r.height()) : r; };
        for (qsizetype i = 0; i < m_chips.size(); ++i) {
            m_chips[i]->setVisible(i < shown);
            if (i < shown)
                m_chips[i]->setGeometry(mirror(rects[i]));
        }
        m_more->setVisible(overflow);
        if (overflow)
            m_more->setGeometry(mirror(QRect(x, (rows - 1) * (rowH + kGap), more.width(), rowH)));
        // While chips overflow, the menu is refilled even when the count is unchanged, because the
        // chips themselves may be different ones.
        if (m_shown != shown || overflow) {
            m_shown = shown;
            fillMenu();
        }
    }
    return rows == 0 ? 0 : rows * rowH + (rows - 1) * kGap;
}

// The entries copy text and check state as they are now. Choosing one clicks the hidden chip, so
// the chip's own handlers do the work.
void ChipFlow::fillMenu()
{
    m_menu->clear();
    for (qsizetype i = m_shown; i < m_chips.size(); ++i) {
        QAbstractButton* chip = m_chips[i];
        QAction* a = m_menu->addAction(chip->text());
        a->setCheckable(true);
        a->setChecked(chip->isChecked());
        connect(a, &QAction::triggered, chip, &QAbstractButton::click);
    }
}

// The cast is sound because place() changes no member when it does not apply.
int ChipFlow::heightForWidth(int width) const { return const_cast<ChipFlow*>(this)->place(width, false); }

QSize ChipFlow::sizeHint() const { return {400, heightForWidth(width() > 0 ? width() : 400)}; }

QSize ChipFlow::minimumSizeHint() const { return {100, heightForWidth(width() > 0 ? width() : 400)}; }

void ChipFlow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place(event->size().width(), true);
}

} // namespace tovik
