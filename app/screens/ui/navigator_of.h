#pragma once

class QWidget;

namespace tovik {

class Navigator;

// The root's page stack that `widget` sits in, or none when it is not on one.
Navigator* navigatorOf(QWidget* widget);

} // namespace tovik
