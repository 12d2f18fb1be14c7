#pragma once

#include <QColor>
#include <QString>

namespace tovik {

// The colours every screen draws with, built from the brand seed for light or dark.
struct ThemeColors {
    bool dark = false;
    QColor seed;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor page, card, cardOutline, onSurface, onSurfaceVariant;
    QColor field, fieldOutline;
    QColor error;
};

ThemeColors themeColors(bool dark);
const ThemeColors& currentTheme();

// "dark" and "light" choose; anything else follows the operating system.
bool themeIsDark(const QString& choice);
bool systemPrefersDark();
// Remembers the platform's own palette before the first theme replaces it.
void captureSystemPalette();

// Applies palette, fonts and the shared style sheet to the application.
void applyTheme(bool dark);

} // namespace tovik
