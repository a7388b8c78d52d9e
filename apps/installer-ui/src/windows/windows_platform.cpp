// The Windows shell (Win32: user32, kernel32; WebView2 through web_view.h).
#include "windows/windows_platform.h"

#include <utility>

#include "windows/folder_picker.h"
#include "windows/web_view_rules.h"

namespace harrow {
namespace {

constexpr UINT wake_message = WM_APP + 1;

// Null when the variable is not set.
std::optional<std::wstring> environment_variable(const wchar_t* name) {
    SetLastError(ERROR_SUCCESS);
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) {
        return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::wstring>(L"");
    }
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    value.resize(length < size ? length : 0);
    return value;
}

}  // namespace

WindowsPlatform::WindowsPlatform() : queue_(std::make_shared<EventQueue>(nullptr, wake_message)) {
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
    const auto timeout = environment_variable(step_timeout_variable);
    auto created = WebView::create(window_, setup, step_timeout_ms(timeout ? timeout->c_str() : nullptr));
    if (!created) {
        return fail(created.error());
    }
    web_view_ = std::move(*created);
    return {};
}

void WindowsPlatform::release_window() {
    web_view_.reset();
    queue_->close();
    if (window_ != nullptr) {
        DestroyWindow(std::exchange(window_, nullptr));
    }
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
    // Commands the page posted while start-up was still pumping messages.
    queue_->wake();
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
    web_view_.reset();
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

std::optional<LRESULT> WindowsPlatform::on_message(HWND, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
        case wake_message: handle_events(); return 0;
        case WM_CLOSE:
            // The system's close command and Alt+F4: the host decides; the window is never
            // destroyed behind its back.
            handle_close_request();
            return 0;
        case WM_MOVE:
        case WM_MOVING:
            if (web_view_) {
                web_view_->notify_moved();
            }
            return std::nullopt;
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
