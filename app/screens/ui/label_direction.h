#pragma once

namespace tovik {

// Labels align by the screen's layout direction, not by their first letter: a text that
// starts with a Latin word ("PIN لکھیں", "PKR 3,765.83") still starts at the right in Urdu.
// A label's own choice (start, end, centre) is kept and turned into the matching side each
// time the direction changes. Installed once for the whole application.
void followLayoutDirection();

} // namespace tovik
