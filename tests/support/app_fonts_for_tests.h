#pragma once

namespace tovik::test {

// Draws with the bundled fonts, as the application does, so screenshots match it.
void useAppFonts();

} // namespace tovik::test
