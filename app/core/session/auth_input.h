#pragma once

#include <QString>

namespace tovik {

// The input rules of the sign-in and recovery forms; both trim the text first.
bool validMobile(const QString& text);
bool validEmail(const QString& text);

} // namespace tovik
