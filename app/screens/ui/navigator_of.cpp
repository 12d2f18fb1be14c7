/*
 * Climbs the parent chain from the widget itself, so a Navigator passed in answers itself and null
 * gives null.
 */
#include "screens/ui/navigator_of.h"

#include "root/navigator.h"

#include <QWidget>

namespace tovik {

Navigator* navigatorOf(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* nav = qobject_cast<Navigator*>(w))
            return nav;
    return nullptr;
}

} // namespace tovik
