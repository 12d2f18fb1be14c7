/*
 * Stores the flag before telling listeners and then the window hook; setting the value it already
 * has tells no one.
 */
#include "core/fullscreen/sell_fullscreen.h"

namespace tovik {

SellFullscreen& SellFullscreen::instance()
{
    static SellFullscreen s;
    return s;
}

void SellFullscreen::set(bool on)
{
    if (m_value == on)
        return;
    m_value = on;
    emit changed(on);
    if (m_hook) {
        try {
            m_hook(on);
        } catch (...) {
        }
    }
}

} // namespace tovik
