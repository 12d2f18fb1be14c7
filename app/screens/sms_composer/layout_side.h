#pragma once

class QLabel;

namespace tovik {

// Keeps a label's text at the start side of the layout (left in English, right in Urdu)
// whatever letter its text begins with, and follows later direction changes.
void alignToLayoutStart(QLabel* label);

} // namespace tovik
