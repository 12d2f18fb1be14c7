/*
 * Loads the bundled font files into Qt's font database on the first call and keeps the list of
 * family names for later calls.
 */
#include "core/startup/app_fonts.h"

#include <QFontDatabase>

namespace tovik {

QStringList registerAppFonts()
{
    static const QStringList families = [] {
        QStringList out;
        for (const char* file :
             {":/assets/fonts/NotoSans-Regular.ttf", ":/assets/fonts/NotoSans-Bold.ttf",
              ":/assets/fonts/NotoNaskhArabic-Regular.ttf", ":/assets/fonts/NotoNaskhArabic-Bold.ttf"}) {
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
            if (id < 0) {
                qWarning("Bundled font %s could not be loaded", file);
                continue;
            }
            // The regular and bold files can report the same family, which is listed once, in file
            // order.
            for (const QString& f : QFontDatabase::applicationFontFamilies(id))
                if (!out.contains(f))
                    out << f;
        }
        return out;
    }();
    return families;
}

} // namespace tovik
