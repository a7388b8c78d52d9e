#pragma once

// Finding the installed WebView2 runtime ourselves (Win32: advapi32 registry, LoadLibraryExW),
// without WebView2Loader.dll and without downloading anything.

#include <string>
#include <string_view>

#include "common/result.h"
#include "windows/webview2/webview2_abi.h"

namespace harrow {

inline constexpr char webview2_not_installed[] =
    "the WebView2 runtime is not installed (no Microsoft Edge WebView2 Runtime was found on this computer)";

// The runtime's client DLL inside the versioned runtime folder that the registry names.
std::wstring webview2_client_dll(std::wstring_view runtime_folder);

// Looks up the Evergreen runtime (per machine, then per user), loads its client DLL by full path
// and returns its environment-creation export. The DLL stays loaded for the life of the process.
Result<webview2::CreateEnvironmentFunction> load_webview2_runtime();

}  // namespace harrow
