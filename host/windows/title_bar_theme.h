#pragma once

#include <windows.h>

// The Windows title bar follows the user's app theme ("AppsUseLightTheme"); Qt draws the rest.
namespace tovik::host {

// True, false, or unknown (the setting could not be read).
enum class AppTheme { Light, Dark, Unknown };
AppTheme appTheme();

// Sets the window's immersive dark mode from the app theme; nothing changes when it is unknown.
void applyTitleBarTheme(HWND window);

// Follows every top-level window this thread creates, and theme changes after that.
void followTitleBarTheme();
void stopFollowingTitleBarTheme();

} // namespace tovik::host
