#pragma once

#include <QString>

namespace tovik {

// The short form of a number for tiles and chart labels, as a spreadsheet or phone shows it:
// English 1.2K, 12K, 3.4M, 5B; Urdu groups by the units a Pakistani reader counts in
// (ہزار, لاکھ, کروڑ, ارب, کھرب). Two significant digits below ten units, whole units above.
QString compactNumber(double value, bool urdu);
// In the display language.
QString compactNumber(double value);

} // namespace tovik
