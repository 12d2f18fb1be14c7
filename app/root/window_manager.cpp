/*
 * Gives the main window its starting geometry and installs the hook that switches full screen; the
 * hook holds a QPointer because the SellFullscreen instance can outlive the window.
 */
#include "root/window_manager.h"

#include "core/fullscreen/sell_fullscreen.h"

#include <QPointer>
#include <QWidget>

namespace tovik {

void initWindow(QWidget* window)
{
    window->setGeometry(10, 10, 1280, 720); // logical pixels; Qt scales for the screen
    QPointer<QWidget> w(window);
    SellFullscreen::instance().setWindowHook([w](bool on) {
        if (!w)
            return;
        if (on)
            w->setWindowState(w->windowState() | Qt::WindowFullScreen);
        else
            w->setWindowState(w->windowState() & ~Qt::WindowFullScreen);
    });
}

} // namespace tovik
