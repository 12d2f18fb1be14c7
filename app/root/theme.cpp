/*
 * Holds the light and the dark colour set and applies one of them to the whole application as a
 * palette and a style sheet. themeIsDark turns the stored choice into a yes or no, asking the
 * system when the choice names neither theme. applyTheme keeps the chosen set in a global that
 * currentTheme hands out. captureSystemPalette has to run before the first applyTheme, because
 * that replaces the palette which the last system check relies on.
 */
#include "root/theme.h"

#include <QApplication>
#include <QPalette>
#include <QSettings>
#include <QStyleHints>

namespace tovik {
namespace {

// Starts as the light set, so currentTheme has usable colours before any theme is applied. This
// runs before main, so themeColors must not depend on the application object.
ThemeColors g_current = themeColors(false);
QPalette g_systemPalette;
bool g_systemCaptured = false;

// Opaque colours become "#rrggbb". Others carry their alpha as a fraction: white with alpha 26
// gives "rgba(255,255,255,0.10)", as 26 / 255 is about 0.10.
QString css(const QColor& c)
{
    return c.alpha() == 255 ? c.name(QColor::HexRgb)
                            : QStringLiteral("rgba(%1,%2,%3,%4)")
                                  .arg(c.red())
                                  .arg(c.green())
                                  .arg(c.blue())
                                  .arg(c.alphaF(), 0, 'f', 2);
}

// The first arg call fills %1 to %9 in the order listed, and the second fills %10, the lowest
// number left. A colour added to the list shifts the numbers after it, so the sheet and the list
// have to change together.
QString styleSheet(const ThemeColors& t)
{
    // Cards: flat, radius 16, thin outline. Fields: filled, outlined, radius 12.
    // Filled buttons radius 12; dialogs draw their own radius-20 panel.
    return QStringLiteral(
               "QWidget#page, QStackedWidget#navigator { background: %1; }"
               "QFrame[card=\"true\"] { background: %2; border: 1px solid %3; border-radius: 16px; margin: 4px; }"
               "QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox, QDoubleSpinBox {"
               "  background: %4; border: 1px solid %5; border-radius: 12px; padding: 8px 12px; color: %6; }"
               "QLineEdit:focus, QPlainTextEdit:focus, QComboBox:focus { border: 2px solid %7; }"
               // The drop-down arrow sits inside the field, without a box of its own.
               "QComboBox::drop-down { border: none; width: 32px; subcontrol-origin: padding;"
               "  subcontrol-position: center right; }"
               "QComboBox::down-arrow { image: url(%10); width: 16px; height: 16px; }"
               "QPushButton { border-radius: 12px; padding: 10px 18px; }"
               "QPushButton[filled=\"true\"] { background: %7; color: %8; border: none; font-weight: 600; }"
               "QPushButton[filled=\"true\"]:disabled { background: %3; color: %9; }"
               "QLabel[role=\"title\"] { font-size: 22pt; font-weight: 700; color: %6; }"
               "QLabel[role=\"muted\"] { color: %9; }")
        .arg(css(t.page), css(t.card), css(t.cardOutline), css(t.field), css(t.fieldOutline), css(t.onSurface),
             css(t.primary), css(t.onPrimary), css(t.onSurfaceVariant))
        .arg(t.dark ? QStringLiteral(":/assets/images/chevron_down_dark.png")
                    : QStringLiteral(":/assets/images/chevron_down_light.png"));
}

} // namespace

ThemeColors themeColors(bool dark)
{
    ThemeColors t;
    t.dark = dark;
    t.seed = QColor(0x4F, 0x46, 0xE5);
    // The dark set pairs a pale primary with dark text on it, and the light set does the reverse;
    // primary and onPrimary need to change together to stay readable.
    if (dark) {
        t.primary = QColor(0xC0, 0xC1, 0xFF);
        t.onPrimary = QColor(0x1F, 0x1A, 0x7A);
        t.primaryContainer = QColor(0x37, 0x30, 0xA3);
        t.onPrimaryContainer = QColor(0xE1, 0xE0, 0xFF);
        t.page = QColor(0x11, 0x18, 0x27);
        t.card = QColor(0x1F, 0x29, 0x37);
        // A faint white instead of a fixed grey, so the outline lightens whatever lies beneath it.
        t.cardOutline = QColor(255, 255, 255, 26);
        t.onSurface = QColor(0xE5, 0xE7, 0xEB);
        t.onSurfaceVariant = QColor(0x9C, 0xA3, 0xAF);
        t.field = QColor(0x1F, 0x29, 0x37);
        t.fieldOutline = QColor(255, 255, 255, 61);
        t.error = QColor(0xFF, 0xB4, 0xAB);
    } else {
        t.primary = QColor(0x4F, 0x46, 0xE5);
        t.onPrimary = QColor(0xFF, 0xFF, 0xFF);
        t.primaryContainer = QColor(0xE1, 0xE0, 0xFF);
        t.onPrimaryContainer = QColor(0x12, 0x0A, 0x6B);
        t.page = QColor(0xF4, 0xF6, 0xFB);
        t.card = QColor(0xFF, 0xFF, 0xFF);
        t.cardOutline = QColor(0xE5, 0xE7, 0xEB);
        t.onSurface = QColor(0x1B, 0x1B, 0x21);
        t.onSurfaceVariant = QColor(0x6B, 0x72, 0x80);
        t.field = QColor(0xFF, 0xFF, 0xFF);
        t.fieldOutline = QColor(0xD1, 0xD5, 0xDB);
        t.error = QColor(0xBA, 0x1A, 0x1A);
    }
    return t;
}

// The reference points at the global itself, so a holder sees the new colours after the next
// applyTheme; copy the value to keep the old ones.
const ThemeColors& currentTheme() { return g_current; }

void captureSystemPalette()
{
    // Only the first call counts. A later one could store the application's own theme as if it
    // were the system's.
    if (g_systemCaptured)
        return;
    g_systemPalette = QGuiApplication::palette();
    g_systemCaptured = true;
}

// Asks up to three sources in turn and stops at the first that knows: Qt's colour scheme, the
// Windows registry, then the brightness of the window colour.
bool systemPrefersDark()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    const auto scheme = QGuiApplication::styleHints()->colorScheme();
    // An unknown scheme is no answer, so the next source is tried.
    if (scheme != Qt::ColorScheme::Unknown)
        return scheme == Qt::ColorScheme::Dark;
#endif
#if defined(Q_OS_WIN)
    QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant light = personalize.value(QStringLiteral("AppsUseLightTheme"));
    // The value is 1 for light and 0 for dark; when it is missing, the palette decides.
    if (light.isValid())
        return light.toInt() == 0;
#endif
    // The captured palette is preferred because the current one may be the application's own. The
    // dark page colour has a lightness of 28, so once applied it would keep answering dark
    // whatever the system says.
    const QPalette p = g_systemCaptured ? g_systemPalette : QGuiApplication::palette();
    return p.color(QPalette::Window).lightness() < 128;
}

bool themeIsDark(const QString& choice)
{
    if (choice == QLatin1String("dark"))
        return true;
    if (choice == QLatin1String("light"))
        return false;
    // Any other text, an empty one included, follows the system.
    return systemPrefersDark();
}

void applyTheme(bool dark)
{
    // Stored before the palette and the style sheet are set, since both notify the widgets and a
    // handler that reads currentTheme should find the new colours.
    g_current = themeColors(dark);
    const ThemeColors& t = g_current;
    QPalette p;
    p.setColor(QPalette::Window, t.page);
    p.setColor(QPalette::WindowText, t.onSurface);
    p.setColor(QPalette::Base, t.field);
    p.setColor(QPalette::AlternateBase, t.card);
    p.setColor(QPalette::Text, t.onSurface);
    p.setColor(QPalette::PlaceholderText, t.onSurfaceVariant);
    p.setColor(QPalette::Button, t.card);
    p.setColor(QPalette::ButtonText, t.onSurface);
    p.setColor(QPalette::Highlight, t.primary);
    p.setColor(QPalette::HighlightedText, t.onPrimary);
    p.setColor(QPalette::ToolTipBase, t.card);
    p.setColor(QPalette::ToolTipText, t.onSurface);
    p.setColor(QPalette::Link, t.primary);
    // These follow the general colours on purpose: setColor without a group writes to every group
    // and would overwrite the disabled ones.
    p.setColor(QPalette::Disabled, QPalette::Text, t.onSurfaceVariant);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, t.onSurfaceVariant);
    p.setColor(QPalette::Disabled, QPalette::WindowText, t.onSurfaceVariant);
    QApplication::setPalette(p);
    qApp->setStyleSheet(styleSheet(t));
}

} // namespace tovik
