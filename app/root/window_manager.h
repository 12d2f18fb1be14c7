#pragma once

class QWidget;

namespace tovik {

// Prepares the window layer: the main window's size and place, and the hook through which
// full-screen sell mode switches it.
void initWindow(QWidget* window);

} // namespace tovik
