#pragma once

#include <QString>

namespace tovik::service {

// SMS segments of a text, at least 1: 160 characters in one plain SMS and 153 per part of a
// longer one; 70 and 67 once any character is above 127 (Unicode). Characters are code
// points, so an emoji counts once. The till counts by the same rule.
int smsParts(const QString& text);
// Code points of a text.
qsizetype smsLength(const QString& text);

} // namespace tovik::service
