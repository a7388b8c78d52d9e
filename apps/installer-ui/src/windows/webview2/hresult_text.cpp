// Failure codes as text (Win32: FormatMessageW).
#include "windows/webview2/hresult_text.h"

#include <cstdio>
#include <string_view>

#include "common/utf.h"

namespace harrow {
namespace {

std::string system_message(DWORD code) {
    wchar_t* buffer = nullptr;
    // The system allocates the buffer and stores its address through the cast pointer. Inserts
    // such as %1 stay as text, because no arguments are passed for them.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // On failure the length is 0 and the buffer stays null, so the result is empty and the callers
    // use their own wording.
    std::wstring_view text(buffer != nullptr ? buffer : L"", length);
    while (!text.empty() &&
           (text.back() == L' ' || text.back() == L'\r' || text.back() == L'\n' || text.back() == L'\t')) {
        text.remove_suffix(1);
    }
    // Converted before LocalFree, since the view points into the buffer.
    std::string result = wide_to_utf8(text);
    LocalFree(buffer);
    return result;
}

}  // namespace

std::string describe_hresult(HRESULT code) {
    char hex[16];
    // Needs 11 of the 16 characters: "0x", eight digits and the terminator.
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
    std::string message = system_message(static_cast<DWORD>(code));
    if (message.empty()) {
        return std::string("error ") + hex;
    }
    return message + " (" + hex + ")";
}

std::string describe_win32_error(DWORD code) {
    std::string message = system_message(code);
    if (message.empty()) {
        message = "unknown error";
    }
    return message + " (os error " + std::to_string(code) + ")";
}

}  // namespace harrow
