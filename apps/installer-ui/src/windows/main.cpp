// The Windows entry point (Win32: kernel32; -municode with mingw).
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "engine/system.h"
#include "host/startup.h"
#include "options/launch_options.h"
#include "windows/test_switches.h"
#include "windows/windows_platform.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // First of all: every DLL loaded from here on, by us or by a system DLL on our behalf, comes
    // from System32, never from the folder the program was started from (often Downloads).
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);

    // A start-up error is its message and one line feed, not the C runtime's CR LF. Without an
    // inherited standard error there is no descriptor to change.
    if (_fileno(stderr) >= 0) {
        (void)_setmode(_fileno(stderr), _O_BINARY);
    }

    const auto args = harrow::split_command_line(GetCommandLineW());
    harrow::WindowsPlatform platform(nullptr, harrow::web_view_step_timeout_ms());
    return harrow::run_installer(args, platform, harrow::make_native_system());
}
