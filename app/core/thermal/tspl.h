#pragma once

#include "core/thermal/mono_page.h"

namespace tovik {

// One TSPL label: size, gap, a BITMAP of the page, PRINT.
QByteArray tsplLabel(const MonoPage& page, double heightMm, double widthMm);

} // namespace tovik
