#include "screens/icons/material_icon.h"

#include "root/theme.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

namespace tovik {

QString materialFontFamily()
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/assets/fonts/MaterialIcons-Regular.ttf"));
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        if (families.isEmpty())
            qWarning("The icon font could not be loaded");
        return families.value(0);
    }();
    return family;
}

QPixmap materialPixmap(const QString& name, const QColor& color, int size, qreal dpr)
{
    // Shaping the ligature costs more than painting the picture; badges and tiles ask for
    // the same few icons on every repaint.
    const QColor pen = color.isValid() ? color : currentTheme().onSurface;
    const QString key = QStringLiteral("material|%1|%2|%3|%4").arg(name, pen.name(QColor::HexArgb)).arg(size).arg(dpr);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f(materialFontFamily());
    f.setPixelSize(size);
    f.setStyleStrategy(QFont::NoFontMerging); // an unknown name must not fall back to letters
    p.setFont(f);
    p.setPen(pen);
    // Icons are pictures, never mirrored for right-to-left text.
    p.setLayoutDirection(Qt::LeftToRight);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, name);
    p.end();
    QPixmapCache::insert(key, pm);
    return pm;
}

QIcon materialIcon(const QString& name, const QColor& color, int size)
{
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QIcon icon;
    icon.addPixmap(materialPixmap(name, color, size, dpr));
    icon.addPixmap(materialPixmap(name, currentTheme().onSurfaceVariant, size, dpr), QIcon::Disabled);
    return icon;
}

} // namespace tovik
