#pragma once

#include <QStringList>

namespace tovik {

// Registers the bundled Noto fonts once; answers the families for UI text, Latin first
// with the Naskh face behind it for Urdu.
QStringList registerAppFonts();

} // namespace tovik
