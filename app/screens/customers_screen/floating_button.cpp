/*
 * Keeps a button pinned to the bottom end of a host widget without using a layout. It filters the
 * host's events and calls place() again when the host is resized, shown or changes direction.
 */
#include "screens/customers_screen/floating_button.h"

#include "root/theme.h"
#include "screens/icons/material_icon.h"

#include <QEvent>

namespace tovik {

FloatingButton::FloatingButton(const QString& english, const QString& icon, QWidget* host)
    : TrButton(english, TrButton::Kind::Filled, host)
{
    setIcon(materialIcon(icon, currentTheme().onPrimary));
    setMinimumHeight(52);
    setStyleSheet(QStringLiteral("QPushButton { border-radius: 16px; padding: 12px 20px; }"));
    // The host must not be null, since it is used directly here and in place().
    host->installEventFilter(this);
    place();
}

bool FloatingButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent()
        && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange
            || event->type() == QEvent::Show))
        place();
    return TrButton::eventFilter(watched, event);
}

void FloatingButton::place()
{
    auto* host = parentWidget();
    const QSize s = sizeHint().expandedTo(QSize(0, 52));
    // In a host 400 wide, a button 150 wide gets x = 400 - 150 - 24 = 226, or 24 when the layout
    // runs right to left.
    const int x = host->layoutDirection() == Qt::RightToLeft ? 24 : host->width() - s.width() - 24;
    setGeometry(x, host->height() - s.height() - 24, s.width(), s.height());
    raise();
}

} // namespace tovik
