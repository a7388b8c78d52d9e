#pragma once

// What ShellExecuteExW's hInstApp says when the call failed without setting the thread's last error
// (Win32: shellapi.h). The SE_ERR_* numbers are older than Win32 error codes; each one has a Win32
// code whose system text says the same, and only that code yields a message in the program's usual
// form "... (os error N)".

#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <optional>

namespace harrow {

// Nothing for a value that is not a failure code (above 32 means the shell reported success).
constexpr std::optional<DWORD> shell_execute_error_code(std::intptr_t inst_app) {
    switch (inst_app) {
        case 0: return ERROR_NOT_ENOUGH_MEMORY;  // "out of memory or resources"
        case SE_ERR_FNF: return ERROR_FILE_NOT_FOUND;
        case SE_ERR_PNF: return ERROR_PATH_NOT_FOUND;
        case SE_ERR_ACCESSDENIED: return ERROR_ACCESS_DENIED;
        case SE_ERR_OOM: return ERROR_NOT_ENOUGH_MEMORY;
        case ERROR_BAD_FORMAT: return ERROR_BAD_FORMAT;
        case SE_ERR_SHARE: return ERROR_SHARING_VIOLATION;
        case SE_ERR_ASSOCINCOMPLETE:
        case SE_ERR_NOASSOC: return ERROR_NO_ASSOCIATION;
        case SE_ERR_DDETIMEOUT:
        case SE_ERR_DDEFAIL:
        case SE_ERR_DDEBUSY: return ERROR_DDE_FAIL;
        case SE_ERR_DLLNOTFOUND: return ERROR_DLL_NOT_FOUND;
        default: return std::nullopt;
    }
}

}  // namespace harrow
