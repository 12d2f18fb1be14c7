/*
 * Keeps a stack of pages in which index 0 is the first page and the last index is the top. Removed
 * pages are deleted by deleteLater, so a page can ask for its own removal from one of its own
 * slots.
 */
#include "root/navigator.h"

namespace tovik {

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent) { setObjectName(QStringLiteral("navigator")); }

void Navigator::setFirstPage(QWidget* page)
{
    QWidget* old = count() > 0 ? widget(0) : nullptr;
    insertWidget(0, page);
    if (old) {
        removeWidget(old);
        old->deleteLater();
    }
    // With further pages above, the one in view stays; the new first page appears once they are
    // popped.
    if (count() == 1)
        setCurrentIndex(0);
}

QWidget* Navigator::firstPage() const { return count() > 0 ? widget(0) : nullptr; }

void Navigator::push(QWidget* page)
{
    addWidget(page);
    setCurrentWidget(page);
}

void Navigator::pop()
{
    // The first page is never popped, only replaced through setFirstPage.
    if (count() <= 1)
        return;
    QWidget* top = widget(count() - 1);
    removeWidget(top);
    top->deleteLater();
    setCurrentIndex(count() - 1);
}

void Navigator::popToFirst()
{
    while (count() > 1)
        pop();
}

} // namespace tovik
