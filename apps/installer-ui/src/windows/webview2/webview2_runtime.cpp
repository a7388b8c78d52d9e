// The WebView2 runtime lookup (Win32: advapi32, kernel32).
#include "windows/webview2/webview2_runtime.h"

#include <windows.h>

#include <optional>
#include <vector>

#include "common/utf.h"
#include "windows/webview2/hresult_text.h"

namespace harrow {
namespace {

// The stable Evergreen runtime's client, under EdgeUpdate's 32-bit registry view.
constexpr wchar_t client_state_key[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t runtime_folder_value[] = L"EBWebView";
constexpr char create_environment_export[] = "CreateWebViewEnvironmentWithOptionsInternal";

#if defined(_M_ARM64) || defined(__aarch64__)
// The DLL is loaded into this process, so the folder follows the architecture this program is
// built for, not the machine's own.
constexpr wchar_t architecture_folder[] = L"arm64";
#elif defined(_M_X64) || defined(__x86_64__)
constexpr wchar_t architecture_folder[] = L"x64";
#else
constexpr wchar_t architecture_folder[] = L"x86";
#endif

// Gives no value when the key or the value is missing, is not a plain string or is empty, so the
// caller needs a single check before it tries the next root.
std::optional<std::wstring> read_runtime_folder(HKEY root) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, client_state_key, 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::optional<std::wstring> folder;
    DWORD size = 0;
    // This call only asks for the size, in bytes and with the terminator counted, so a size of one
    // wchar_t means an empty string.
    if (RegGetValueW(key, nullptr, runtime_folder_value, RRF_RT_REG_SZ, nullptr, nullptr, &size) == ERROR_SUCCESS &&
        size > sizeof(wchar_t)) {
        // One element more than the reported size needs: 10 bytes give 5 + 1 elements, and the
        // second call is offered 12 bytes. If the value has outgrown that in between, the call
        // fails and the folder stays unset.
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1);
        DWORD read = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        if (RegGetValueW(key, nullptr, runtime_folder_value, RRF_RT_REG_SZ, nullptr, buffer.data(), &read) ==
            ERROR_SUCCESS) {
            // Building from the pointer stops at the terminator, which RegGetValueW ensures for
            // strings, so the spare element does not end up in the path.
            folder = std::wstring(buffer.data());
        }
    }
    RegCloseKey(key);
    return folder;
}

// A directory that happens to carry the DLL's name does not count.
bool is_existing_file(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

std::wstring webview2_client_dll(std::wstring_view runtime_folder) {
    std::wstring path(runtime_folder);
    // A separator is added only where one is lacking: both "C:\Rt\1.2" and "C:\Rt\1.2\" lead to
    // "C:\Rt\1.2\EBWebView\x64\EmbeddedBrowserWebView.dll" in an x64 build.
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') {
        path += L'\\';
    }
    path += L"EBWebView\\";
    path += architecture_folder;
    path += L"\\EmbeddedBrowserWebView.dll";
    return path;
}

Result<webview2::CreateEnvironmentFunction> load_webview2_runtime() {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        auto folder = read_runtime_folder(root);
        if (!folder) {
            continue;
        }
        const std::wstring dll = webview2_client_dll(*folder);
        // A registration whose DLL is gone is passed over like a missing one, so a per-user
        // runtime can still be found. Once the file exists, a failure to load it ends the search
        // with an error.
        if (!is_existing_file(dll)) {
            continue;
        }
        // By full path; the runtime's own dependencies come from its folder or System32, never
        // from the program's folder.
        HMODULE module =
            LoadLibraryExW(dll.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module == nullptr) {
            return fail("loading the WebView2 runtime '" + wide_to_utf8(dll) +
                        "' failed: " + describe_win32_error(GetLastError()));
        }
        auto create = reinterpret_cast<webview2::CreateEnvironmentFunction>(
            reinterpret_cast<void*>(GetProcAddress(module, create_environment_export)));
        if (create == nullptr) {
            return fail("the WebView2 runtime '" + wide_to_utf8(dll) + "' does not offer " + create_environment_export +
                        ": " + describe_win32_error(GetLastError()));
        }
        return create;
    }
    return fail(webview2_not_installed);
}

}  // namespace harrow
