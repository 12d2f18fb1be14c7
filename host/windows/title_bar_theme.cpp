/*
 * Keeps the title bars of one thread's captioned, parentless windows in step with the user's light
 * or dark app setting. Two thread hooks do the work: one sees a window being created, the other
 * sees theme messages on their way to a window. Both end in applyTitleBarTheme, which reads the
 * registry afresh, so no theme is cached. The hook handles are the only shared state.
 */
#include "title_bar_theme.h"

#include <dwmapi.h>

namespace tovik::host {
namespace {

// Older SDKs lack the name; the value is fixed by Windows 10 20H1 and later.
constexpr DWORD kImmersiveDarkMode = 20;

HHOOK g_createHook = nullptr;
HHOOK g_messageHook = nullptr;

bool isTopLevel(HWND window)
{
    // WS_CAPTION is two bits, so the whole mask is compared; a window with just a border has one
    // of them and does not count.
    const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
    return ::GetParent(window) == nullptr && (style & WS_CAPTION) == WS_CAPTION;
}

LRESULT CALLBACK onCreate(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND) {
        const auto* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam);
        if (create->lpcs && create->lpcs->hwndParent == nullptr && (create->lpcs->style & WS_CAPTION) == WS_CAPTION)
            applyTitleBarTheme(reinterpret_cast<HWND>(wParam));
    }
    // The hook's result must be passed on: a nonzero answer to HCBT_CREATEWND would stop the
    // window from being created.
    return ::CallNextHookEx(g_createHook, code, wParam, lParam);
}

LRESULT CALLBACK onMessage(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION) {
        const auto* msg = reinterpret_cast<CWPSTRUCT*>(lParam);
        // WM_SETTINGCHANGE covers many settings and may carry no name, so lParam is tested before
        // it is compared as a string.
        const bool themeChanged = msg->message == WM_DWMCOLORIZATIONCOLORCHANGED
                                  || (msg->message == WM_SETTINGCHANGE && msg->lParam
                                      && ::lstrcmpW(reinterpret_cast<LPCWSTR>(msg->lParam), L"ImmersiveColorSet") == 0);
        if (themeChanged && isTopLevel(msg->hwnd))
            applyTitleBarTheme(msg->hwnd);
    }
    return ::CallNextHookEx(g_messageHook, code, wParam, lParam);
}

} // namespace

AppTheme appTheme()
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS rc =
        ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                       L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (rc != ERROR_SUCCESS)
        return AppTheme::Unknown;
    return value == 0 ? AppTheme::Dark : AppTheme::Light;
}

void applyTitleBarTheme(HWND window)
{
    const AppTheme theme = appTheme();
    if (theme == AppTheme::Unknown)
        return;
    const BOOL dark = theme == AppTheme::Dark ? TRUE : FALSE;
    ::DwmSetWindowAttribute(window, kImmersiveDarkMode, &dark, sizeof(dark));
}

void followTitleBarTheme()
{
    const DWORD thread = ::GetCurrentThreadId();
    // A handle already set is kept, so a second call installs nothing twice.
    if (!g_createHook)
        g_createHook = ::SetWindowsHookExW(WH_CBT, onCreate, nullptr, thread);
    if (!g_messageHook)
        g_messageHook = ::SetWindowsHookExW(WH_CALLWNDPROC, onMessage, nullptr, thread);
}

void stopFollowingTitleBarTheme()
{
    if (g_createHook)
        ::UnhookWindowsHookEx(g_createHook);
    if (g_messageHook)
        ::UnhookWindowsHookEx(g_messageHook);
    g_createHook = g_messageHook = nullptr;
}

} // namespace tovik::host
