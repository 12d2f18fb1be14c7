/*
 * Turns a left-button release inside the frame, or Enter or Space while it has the focus, into
 * clicked().
 */
#include "screens/staff_screen/staff_card.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace tovik {

StaffCard::StaffCard(QWidget* parent) : QFrame(parent)
{
    setProperty("card", true);
    setCursor(Qt::PointingHandCursor);
    // Takes the focus by Tab as well as by click; without it no key would arrive here.
    setFocusPolicy(Qt::StrongFocus);
}

void StaffCard::mouseReleaseEvent(QMouseEvent* event)
{
    // Dragging off the card before letting go cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QFrame::mouseReleaseEvent(event);
}

void StaffCard::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        emit clicked();
    else
        QFrame::keyPressEvent(event);
}

} // namespace tovik
