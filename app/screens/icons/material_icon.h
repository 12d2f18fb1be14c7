#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace tovik {

// A Material icon by its name ("cloud_done", "point_of_sale"), drawn from the bundled icon
// font through its ligatures, in the given colour (the theme's text colour when invalid).
QIcon materialIcon(const QString& name, const QColor& color = QColor(), int size = 24);
QPixmap materialPixmap(const QString& name, const QColor& color, int size, qreal dpr = 1.0);
QString materialFontFamily();

} // namespace tovik
