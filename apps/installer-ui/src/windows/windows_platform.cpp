// The Windows shell (Win32: user32, kernel32; WebView2 through web_view.h).
#include "windows/windows_platform.h"

#include <utility>

#include "windows/folder_picker.h"
#include "windows/webview2/message_pump.h"
#include "windows/webview2/web_data_cleanup.h"
#include "windows/webview2/web_view_rules.h"
#include "windows/webview2/webview2_runtime.h"

namespace harrow {
namespace {

constexpr UINT wake_message = WM_APP + 1;
constexpr UINT process_failed_message = WM_APP + 2;
// While the page is gone and a run still goes on, the close request is repeated this often until
// the run has ended and the installer can close.
constexpr UINT_PTR close_retry_timer = 1;
constexpr UINT close_retry_ms = 1000;
// The end of the process waits at most this long for the browser to let go of the data folder.
constexpr ULONGLONG end_wait_ms = 2000;

DWORD remaining_ms(ULONGLONG deadline) {
    const ULONGLONG now = GetTickCount64();
    return now < deadline ? static_cast<DWORD>(deadline - now) : 0;
}

}  // namespace

WindowsPlatform::WindowsPlatform(webview2::CreateEnvironmentFunction runtime, DWORD step_timeout_ms)
    : queue_(std::make_shared<EventQueue>(nullptr, wake_message)),
      runtime_(runtime),
      step_timeout_ms_(step_timeout_ms) {
    // Until the window exists there is no loop to post to.
    queue_->close();
}

WindowsPlatform::~WindowsPlatform() {
    release_window();
}

Result<void> WindowsPlatform::create_window() {
    auto created = create_installer_window(this);
    if (!created) {
        return fail(created.error());
    }
    window_ = *created;
    queue_ = std::make_shared<EventQueue>(window_, wake_message);
    return {};
}

void WindowsPlatform::centre_window() {
    if (window_ != nullptr) {
        centre_installer_window(window_);
    }
}

OsPath WindowsPlatform::web_data_base() {
    // LOCALAPPDATA counts whenever it exists, even empty; only a missing variable falls back.
    SetLastError(ERROR_SUCCESS);
    DWORD size = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
    if (size != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
        std::wstring value(size, L'\0');
        const DWORD length = size == 0 ? 0 : GetEnvironmentVariableW(L"LOCALAPPDATA", value.data(), size);
        value.resize(length < size ? length : 0);
        return OsPath(value);
    }
    std::wstring temp(MAX_PATH + 1, L'\0');
    const DWORD length = GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
    temp.resize(length <= temp.size() ? length : 0);
    return OsPath(temp);
}

Result<void> WindowsPlatform::create_web_view(const WebViewSetup& setup) {
    web_data_folder_ = setup.dataFolder;
    web_data_sweep_ = start_web_data_sweep(setup.dataFolder.parent_path(), GetCurrentProcessId());
    auto runtime = runtime_;
    if (runtime == nullptr) {
        auto installed = load_webview2_runtime();
        if (!installed) {
            return fail(installed.error());
        }
        runtime = *installed;
    }
    web_view_ = std::make_unique<WebView>(runtime);
    return web_view_->start(window_, setup, process_failed_message, step_timeout_ms_);
}

void WindowsPlatform::release_window() {
    const ULONGLONG deadline = GetTickCount64() + end_wait_ms;
    if (web_view_) {
        web_view_->release();
    }
    queue_->close();
    if (window_ != nullptr) {
        DestroyWindow(std::exchange(window_, nullptr));
    }
    if (web_view_) {
        web_view_->wait_for_browser_exit(deadline);
        web_view_.reset();
    }
    remove_web_data(deadline);
}

// Best effort and bounded: what is still in use stays, and a later start removes it.
void WindowsPlatform::remove_web_data(ULONGLONG deadline) {
    if (web_data_sweep_ != nullptr) {
        WaitForSingleObject(web_data_sweep_, remaining_ms(deadline));
        CloseHandle(std::exchange(web_data_sweep_, nullptr));
    }
    if (!web_data_folder_) {
        return;
    }
    const OsPath folder = *std::exchange(web_data_folder_, std::nullopt);
    for (;;) {
        remove_folder_tree(folder);
        // A browser that could not say when it ended may still be letting go of its files.
        if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES || remaining_ms(deadline) < 100) {
            break;
        }
        (void)pump_messages_until([] { return false; }, 100);
    }
    // Folders only this start's folder was in go with it; another start's folder keeps them.
    remove_empty_web_data_parents(folder);
}

void WindowsPlatform::show_window() {
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
    if (IsWindowVisible(window_) && !IsIconic(window_) && GetForegroundWindow() != window_) {
        SetForegroundWindow(window_);
    }
    if (web_view_) {
        web_view_->focus();
    }
}

int WindowsPlatform::run_loop(const std::function<void(AppEvent)>& on_event,
                              const std::function<void()>& on_close_request) {
    on_event_ = &on_event;
    on_close_request_ = &on_close_request;
    running_ = true;
    // Commands the page posted while start-up was still pumping messages, and failures of the
    // runtime's processes reported meanwhile.
    queue_->wake();
    for (std::uint32_t kind = 0, kinds = std::exchange(early_process_failures_, 0); kinds != 0; ++kind, kinds >>= 1) {
        if ((kinds & 1) != 0) {
            PostMessageW(window_, process_failed_message, kind, 0);
        }
    }
    MSG message;
    while (!exit_requested_) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            if (got == 0) {
                exit_code_ = static_cast<int>(message.wParam);
            }
            break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    running_ = false;
    on_event_ = nullptr;
    on_close_request_ = nullptr;
    release_window();
    return exit_code_;
}

void WindowsPlatform::exit_loop(int code) {
    exit_code_ = code;
    exit_requested_ = true;
}

std::shared_ptr<EventSender> WindowsPlatform::sender() {
    return queue_;
}

void WindowsPlatform::minimize() {
    ShowWindow(window_, SW_MINIMIZE);
}

void WindowsPlatform::begin_drag() {
    // The system's move loop, as if the button had gone down on a caption under the cursor.
    POINT cursor{};
    if (!GetCursorPos(&cursor)) {
        return;
    }
    ReleaseCapture();
    PostMessageW(window_, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y));
}

std::optional<std::string> WindowsPlatform::pick_folder(std::string_view title, const std::optional<OsPath>& start) {
    return harrow::pick_folder(window_, title, start);
}

void WindowsPlatform::evaluate_script(std::string_view script) {
    if (web_view_) {
        web_view_->evaluate_script(script);
    }
}

void WindowsPlatform::release_web_view() {
    // The object stays until the window goes: the end of the process waits on it for the browser.
    if (web_view_) {
        web_view_->release();
    }
}

void WindowsPlatform::handle_events() {
    if (!running_ || handling_ || exit_requested_) {
        queue_->defer();
        return;
    }
    handling_ = true;
    while (!exit_requested_) {
        auto event = queue_->take();
        if (!event) {
            break;
        }
        (*on_event_)(std::move(*event));
    }
    handling_ = false;
}

void WindowsPlatform::handle_close_request() {
    if (!running_ || exit_requested_) {
        return;
    }
    if (handling_) {
        // Arrived inside a nested loop (the picker's, say): it waits its turn like any command.
        queue_->post(app_event::Close{});
        return;
    }
    handling_ = true;
    (*on_close_request_)();
    handling_ = false;
}

// Posted by the web view's handler, so the runtime has left it: reloading the page, or closing and
// releasing the web view, is safe here.
void WindowsPlatform::handle_process_failure(std::int32_t kind) {
    if (!running_) {
        if (kind >= 0 && kind < 32) {
            early_process_failures_ |= std::uint32_t{1} << kind;
        }
        return;
    }
    if (exit_requested_ || !web_view_) {
        return;
    }
    switch (process_failure_action(kind, page_reloads_)) {
        case ProcessFailureAction::Ignore: return;
        case ProcessFailureAction::ReloadPage:
            // The installer comes back at its first screen; a run that is going on keeps running and
            // still reports its end.
            ++page_reloads_;
            web_view_->reload_page();
            return;
        case ProcessFailureAction::Close:
            // Like the close button: refused while a run is going on, so it is asked again until the
            // run has ended.
            if (!closing_after_failure_) {
                closing_after_failure_ = true;
                SetTimer(window_, close_retry_timer, close_retry_ms, nullptr);
            }
            handle_close_request();
            return;
    }
}

std::optional<LRESULT> WindowsPlatform::on_message(HWND, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
        case wake_message: handle_events(); return 0;
        case process_failed_message:
            handle_process_failure(static_cast<std::int32_t>(static_cast<std::uint32_t>(wparam)));
            return 0;
        case WM_TIMER:
            if (wparam != close_retry_timer) {
                return std::nullopt;
            }
            // Inside a nested loop the next tick asks again.
            if (!handling_) {
                handle_close_request();
            }
            return 0;
        case WM_MOVE:
        case WM_MOVING:
            if (web_view_) {
                web_view_->notify_moved();
            }
            return std::nullopt;
        case WM_CLOSE:
            // The system's close command and Alt+F4: the host decides; the window is never
            // destroyed behind its back.
            handle_close_request();
            return 0;
        case WM_SIZE:
            if (web_view_) {
                // Hidden while minimised, as the runtime recommends; sized to the client area.
                web_view_->set_visible(wparam != SIZE_MINIMIZED);
                if (wparam != SIZE_MINIMIZED) {
                    web_view_->fit_to(window_);
                }
            }
            return std::nullopt;
        case WM_SETFOCUS:
            if (web_view_) {
                web_view_->focus();
            }
            return 0;
        default: return std::nullopt;
    }
}

}  // namespace harrow
