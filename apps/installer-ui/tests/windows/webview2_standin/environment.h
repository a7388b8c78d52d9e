// The environment: one DevTools connection to Chromium, shared by the controllers it creates.
#pragma once

#include "com.h"
#include "devtools.h"
#include "fail_switch.h"
#include "handler_list.h"
#include "ids.h"

#include <memory>
#include <vector>

namespace standin {

class WebView;

// Answers once Chromium has stopped being usable (the simulated browser exit, or the lost connection).
inline constexpr HRESULT dead_browser = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

class Environment final : public ComObject<ICoreWebView2Environment5> {
public:
    Environment(std::shared_ptr<DevTools> devtools, FailSwitch fail);
    ~Environment() override;

    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* handler,
                                                       EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken token) override;

    const std::shared_ptr<DevTools>& devtools() const { return devtools_; }
    bool dead() const { return dead_; }
    // Called by a web view after a completed navigation: the simulated process failure, when asked for.
    bool take_process_failure(INT32& kind);
    // The browser went away (simulated or real): every web view hears ProcessFailed, then this
    // environment's BrowserProcessExited.
    void browser_died();
    // A web view closed; the last one lets the (shared) browser "exit" normally.
    void web_view_closed();

private:
    void raise_exited(INT32 kind);

    std::shared_ptr<DevTools> devtools_;
    FailSwitch fail_;
    int processFailuresLeft_;
    bool dead_ = false;
    bool discovering_ = false;
    int openWebViews_ = 0;
    int browserSink_ = 0;
    std::vector<WeakRef<WebView>> webViews_;
    HandlerList<ICoreWebView2BrowserProcessExitedEventHandler> exited_;
};

}  // namespace standin
