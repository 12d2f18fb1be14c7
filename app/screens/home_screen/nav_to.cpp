/*
 * Stores the pending navigation request and emits changed only when the value really differs.
 */
#include "screens/home_screen/nav_to.h"

namespace tovik {

NavTo& NavTo::instance()
{
    static NavTo n;
    return n;
}

void NavTo::set(const std::optional<QString>& label)
{
    if (m_value == label)
        return;
    m_value = label;
    emit changed();
}

} // namespace tovik
