#pragma once

#include <QPixmap>

namespace tovik {

// The application icon cut to a rounded square of the given logical size.
QPixmap roundedAppIcon(int size, qreal dpr);

} // namespace tovik
