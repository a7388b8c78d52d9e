// The web view: one Chromium page target, driven over its DevTools session.
#pragma once

#include "com.h"
#include "devtools.h"
#include "environment.h"
#include "handler_list.h"
#include "ids.h"
#include "settings.h"

#include <deque>
#include <optional>
#include <string>

namespace standin {

class WebView final : public ComObject<ICoreWebView2> {
public:
    // The binding the page's window.chrome.webview.postMessage calls.
    static constexpr const char* binding = "__harrowStandinPost";
    // For tests: __harrowStandinDrop(uri) navigates the page as a link dropped onto the window would,
    // a navigation the browser starts (so Chromium allows data: URIs) and the host's filter decides.
    static constexpr const char* drop_binding = "__harrowStandinDrop";
    static const char* bridge_script();

    WebView(ComRef<Environment> environment, std::string targetId, std::string session);
    ~WebView() override;
    // After construction: starts listening to the page's events.
    void listen();

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** value) override;
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override;
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                     EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                      EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override;
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                            ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE Reload() override;
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override;

    // For the controller.
    HRESULT usable() const;
    void set_viewport(LONG width, LONG height);
    void set_background(COREWEBVIEW2_COLOR color);
    void close();
    // For the environment.
    void raise_process_failed(INT32 kind);
    void browser_gone();

private:
    struct Loading {
        UINT64 id;
        bool failed = false;
    };

    void on_event(const std::string& method, const Json& params);
    void on_browser_event(const std::string& method, const Json& params);
    // Raises NavigationStarting; true when the host let the navigation go ahead.
    bool raise_starting(const std::string& uri, UINT64 id, bool userInitiated);
    void raise_completed(bool success, INT32 status, UINT64 id);
    void start_navigation(std::string uri, bool reload, bool userInitiated = false);
    void on_request_paused(const Json& params);
    void on_binding_called(const Json& params);
    void on_window_open(const Json& params);
    void on_target_created(const Json& params);
    void settle_popups();
    void schedule_process_failure();

    ComRef<Environment> environment_;
    std::shared_ptr<DevTools> devtools_;
    std::string targetId_;
    std::string session_;
    ComRef<Settings> settings_;
    bool closed_ = false;
    int browserSink_ = 0;
    std::wstring source_ = L"about:blank";
    UINT64 nextNavigation_ = 1;
    std::optional<Loading> loading_;
    // A host navigation already announced: its request passes the interception without a second event.
    std::string announced_;
    bool failurePending_ = false;
    // The page's window.open calls as the host decided them (true = handled), and the browser's new
    // targets opened by this page, matched in order: the event and the new target arrive on different
    // sessions, in either order.
    std::deque<bool> popupDecisions_;
    std::deque<std::string> popupTargets_;

    HandlerList<ICoreWebView2NavigationStartingEventHandler> navigationStarting_;
    HandlerList<ICoreWebView2NavigationCompletedEventHandler> navigationCompleted_;
    HandlerList<ICoreWebView2ProcessFailedEventHandler> processFailed_;
    HandlerList<ICoreWebView2WebMessageReceivedEventHandler> webMessage_;
    HandlerList<ICoreWebView2NewWindowRequestedEventHandler> newWindow_;
};

}  // namespace standin
