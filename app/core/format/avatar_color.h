#pragma once

#include <QColor>
#include <QString>

namespace tovik {

// The avatar colour of a product or staff member: the sum of the name's UTF-16 code units
// picks one of eight colours, so a name always gets the same one.
QColor colorFor(const QString& name);

} // namespace tovik
