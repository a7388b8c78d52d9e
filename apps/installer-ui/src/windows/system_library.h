#pragma once

// System DLLs that are not imported at load time (Win32: libloaderapi.h). They are loaded from
// System32 only, whatever the search path, so that a DLL of the same name beside the program (a
// Downloads folder, say) is never picked up.

#include <windows.h>

namespace harrow {

inline HMODULE load_system_library(const wchar_t* name) {
    return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// An export looked up by name; null when the DLL or the export is missing (an older system).
template <class Function>
Function system_function(const wchar_t* library, const char* name) {
    HMODULE module = load_system_library(library);
    if (module == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace harrow
