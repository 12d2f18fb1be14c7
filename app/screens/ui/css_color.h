#pragma once

#include <QColor>
#include <QString>

namespace tovik {

// A colour for a style sheet, keeping its transparency (QColor::name() drops it).
inline QString cssColor(const QColor& c)
{
    return c.alpha() == 255 ? c.name()
                            : QStringLiteral("rgba(%1,%2,%3,%4)")
                                  .arg(c.red())
                                  .arg(c.green())
                                  .arg(c.blue())
                                  .arg(c.alphaF(), 0, 'f', 2);
}

} // namespace tovik
