// The folder picker (Win32: shobjidl IFileOpenDialog with FOS_PICKFOLDERS; ole32, shell32).
#include "windows/folder_picker.h"

#include <shobjidl.h>

#include "common/utf.h"
#include "windows/webview2/com_ids.h"
#include "windows/webview2/com_ref.h"

namespace harrow {

std::optional<std::string> pick_folder(HWND owner, std::string_view title, const std::optional<OsPath>& start) {
    // Already done by the web view on this thread; S_FALSE then.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        return std::nullopt;
    }
    ComRef<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(com_ids::file_open_dialog_class, nullptr, CLSCTX_INPROC_SERVER,
                                com_ids::file_open_dialog, reinterpret_cast<void**>(dialog.put())))) {
        return std::nullopt;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    if (FAILED(dialog->GetOptions(&options)) ||
        FAILED(dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST))) {
        return std::nullopt;
    }
    const std::wstring wide_title = utf8_to_wide(title);
    (void)dialog->SetTitle(wide_title.c_str());
    if (start) {
        // A starting folder that cannot be opened leaves the picker at its own default.
        ComRef<IShellItem> folder;
        if (SUCCEEDED(SHCreateItemFromParsingName(start->c_str(), nullptr, com_ids::shell_item,
                                                  reinterpret_cast<void**>(folder.put())))) {
            (void)dialog->SetFolder(folder.get());
        }
    }
    if (FAILED(dialog->Show(owner))) {  // cancelled is HRESULT_FROM_WIN32(ERROR_CANCELLED)
        return std::nullopt;
    }
    ComRef<IShellItem> chosen;
    if (FAILED(dialog->GetResult(chosen.put()))) {
        return std::nullopt;
    }
    PWSTR path = nullptr;
    if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr) {
        CoTaskMemFree(path);
        return std::nullopt;
    }
    std::string text = wide_to_utf8(path);
    CoTaskMemFree(path);
    return text;
}

}  // namespace harrow
