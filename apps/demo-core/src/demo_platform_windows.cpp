// The demo core's system access on Windows: GetCommandLineW, GetModuleFileNameW and
// GetEnvironmentVariableW (kernel32).
#include <windows.h>

#include <vector>

#include "demo_platform.h"

namespace demo {
namespace {

std::string to_utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    // The first call only measures. Because the length is given explicitly, the size has no
    // terminator in it and the string comes out exact.
    int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring to_wide(const char* text) {
    // A length of -1 makes the count include the terminator, which the resize below takes off
    // again: "AB" measures 3 and ends as 2.
    int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), size);
    out.resize(out.size() - 1);
    return out;
}

}  // namespace

std::filesystem::path own_executable_path() {
    std::vector<wchar_t> buffer(32768);
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    return std::filesystem::path(std::wstring(buffer.data(), length));
}

std::string command_line_tail(int, char**) {
    // The raw text, so that the quotes around values are seen exactly as the installer wrote them.
    std::wstring line = GetCommandLineW();
    std::size_t i = 0;
    // A quoted program name may hold spaces, so it ends at its closing quote; if that is absent,
    // the tail is empty. An unquoted name ends at the first space or tab.
    if (!line.empty() && line[0] == L'"') {
        std::size_t close = line.find(L'"', 1);
        i = close == std::wstring::npos ? line.size() : close + 1;
    } else {
        while (i < line.size() && line[i] != L' ' && line[i] != L'\t') ++i;
    }
    while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
    return to_utf8(line.substr(i));
}

std::optional<std::string> environment_value(const char* name) {
    std::wstring wideName = to_wide(name);
    DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    // This size counts the terminator: 0 means the variable is missing, 1 that it is empty.
    if (size <= 1) return std::nullopt;
    std::wstring value(size, L'\0');
    DWORD got = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    // On success the second call returns the length without the terminator, so this cuts the spare
    // character.
    value.resize(got);
    return to_utf8(value);
}

void make_executable(const std::filesystem::path&) {}

}  // namespace demo
