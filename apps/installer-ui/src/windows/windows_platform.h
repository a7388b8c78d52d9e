#pragma once

// The Windows shell: window, loop, web view and picker behind the host's Platform interface
// (Win32 + WebView2).

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/shell.h"
#include "windows/event_queue.h"
#include "windows/installer_window.h"
#include "windows/webview2/web_view.h"
#include "windows/webview2/web_view_rules.h"

namespace harrow {

class WindowsPlatform final : public Platform, private WindowMessageHandler {
public:
    // Without `runtime` the installed WebView2 runtime is looked up when the web view is built;
    // each of the web view's start-up steps may take `step_timeout_ms`.
    explicit WindowsPlatform(webview2::CreateEnvironmentFunction runtime = nullptr,
                             DWORD step_timeout_ms = default_step_timeout_ms);
    WindowsPlatform(const WindowsPlatform&) = delete;
    WindowsPlatform& operator=(const WindowsPlatform&) = delete;
    ~WindowsPlatform() override;

    void minimize() override;
    void begin_drag() override;
    std::optional<std::string> pick_folder(std::string_view title, const std::optional<OsPath>& start) override;
    void evaluate_script(std::string_view script) override;
    void release_web_view() override;
    void exit_loop(int code) override;
    std::shared_ptr<EventSender> sender() override;

    Result<void> create_window() override;
    void centre_window() override;
    OsPath web_data_base() override;
    Result<void> create_web_view(const WebViewSetup& setup) override;
    void release_window() override;
    void show_window() override;
    int run_loop(const std::function<void(AppEvent)>& on_event, const std::function<void()>& on_close_request) override;

    HWND window() const { return window_; }

private:
    std::optional<LRESULT> on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    void handle_events();
    void handle_close_request();
    void handle_process_failure(std::int32_t kind);
    void remove_web_data(ULONGLONG deadline);

    HWND window_ = nullptr;
    std::shared_ptr<EventQueue> queue_;
    webview2::CreateEnvironmentFunction runtime_;
    DWORD step_timeout_ms_;
    std::unique_ptr<WebView> web_view_;
    const std::function<void(AppEvent)>* on_event_ = nullptr;
    const std::function<void()>* on_close_request_ = nullptr;
    bool running_ = false;
    // Set while the host handles an event: a modal picker or any other nested message loop must
    // not hand it a second event before the first is done.
    bool handling_ = false;
    bool exit_requested_ = false;
    int exit_code_ = 0;
    // This start's web data folder, removed when the window goes, and the sweep of earlier starts'
    // folders running meanwhile.
    std::optional<OsPath> web_data_folder_;
    HANDLE web_data_sweep_ = nullptr;
    // Failures of the runtime's processes reported before the loop ran, one bit per kind (the kinds
    // that matter are small numbers): handled when it starts.
    std::uint32_t early_process_failures_ = 0;
    int page_reloads_ = 0;
    // The page is gone for good: the installer closes as soon as no run is going on.
    bool closing_after_failure_ = false;
};

}  // namespace harrow
