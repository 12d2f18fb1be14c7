/*
 * Registers the bundled fonts and puts their families into the default font, keeping its size.
 */
#include "support/app_fonts_for_tests.h"

#include "core/startup/app_fonts.h"

#include <QFont>
#include <QGuiApplication>

namespace tovik::test {

void useAppFonts()
{
    QFont f = QGuiApplication::font();
    f.setFamilies(registerAppFonts());
    QGuiApplication::setFont(f);
}

} // namespace tovik::test
