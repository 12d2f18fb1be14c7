// Windows-only glue: a console for messages, COM for the printer and Bluetooth APIs, the
// title bar in the user's theme. No shop logic lives here.
#include "title_bar_theme.h"

#include <cstdio>
#include <io.h>
#include <iostream>
#include <windows.h>

void tovikHostPrepare()
{
    // Messages go to the console the program was started from; under a debugger without
    // one, to a console of its own.
    bool console = ::AttachConsole(ATTACH_PARENT_PROCESS) != 0;
    if (!console && ::IsDebuggerPresent())
        console = ::AllocConsole() != 0;
    if (console) {
        FILE* unused = nullptr;
        if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0)
            _dup2(_fileno(stdout), 1);
        if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0)
            _dup2(_fileno(stdout), 2);
        std::ios_base::sync_with_stdio(true);
    }
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    tovik::host::followTitleBarTheme();
}

void tovikHostFinish()
{
    tovik::host::stopFollowingTitleBarTheme();
    ::CoUninitialize();
}
