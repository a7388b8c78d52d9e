/*
 * Lets a fake class spell out only what it supports: it derives from a stub through Object, which
 * adds the IUnknown methods, and overrides a few others, while the rest return E_NOTIMPL. A test
 * thus meets an unplanned call as a failed result that the program can report. The stubs hold no
 * data and write to no out parameter, so a caller must check the result before it uses a returned
 * value.
 */
#pragma once

// Every method of the WebView2 interfaces the fake runtime implements, answering E_NOTIMPL; the
// fakes override what the program calls. Written from windows/webview2_abi.h, so a declaration
// that changes there stops this from compiling.

#include "windows/webview2/webview2_abi.h"

namespace harrow::webview2::fake {

// Base of Environment, which overrides controller creation and the browser exit pair. One struct
// covers versions 1 to 5 because each newer interface continues the method table of the one
// before. Which versions a program can obtain is decided by the ids given to Object, not by what
// is declared here.
struct StubEnvironment5 : ICoreWebView2Environment5 {
    // ICoreWebView2Environment
    HRESULT STDMETHODCALLTYPE
    CreateCoreWebView2Controller(HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*) override {
        return E_NOTIMPL;
    }
    // Unused** takes the place of the published response interface. A pointer has the same size
    // whatever it points to, so the parameter list keeps its shape.
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR, Unused**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR*) override { return E_NOTIMPL; }
    // No handler is kept and no token is written, so there is nothing to hand to the remove method
    // afterwards.
    HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(Unused*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override { return E_NOTIMPL; }
    // ICoreWebView2Environment2
    HRESULT STDMETHODCALLTYPE CreateWebResourceRequest() override { return E_NOTIMPL; }
    // ICoreWebView2Environment3
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionController() override { return E_NOTIMPL; }
    // Declared without the parameters of the published method, as are its neighbours from versions
    // 2 to 4, so it keeps a place in the method table but cannot be passed any arguments.
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2PointerInfo() override { return E_NOTIMPL; }
    // ICoreWebView2Environment4
    HRESULT STDMETHODCALLTYPE GetProviderForHwnd() override { return E_NOTIMPL; }
    // ICoreWebView2Environment5
    HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler*,
                                                       EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    // Environment overrides this together with the add method; with the add method alone, the
    // handler would stay referenced until the environment itself is destroyed.
    HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken) override { return E_NOTIMPL; }
};

// Base of Controller, which overrides the setters for visibility, bounds and background,
// MoveFocus, the move notice, Close and access to the view. Zoom, the focus and key events and the
// parent window stay unsupported.
struct StubController2 : ICoreWebView2Controller2 {
    // ICoreWebView2Controller
    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL*) override { return E_NOTIMPL; }
    // Controller accepts this, but get_IsVisible stays a stub, so the fake cannot be asked what
    // was set. The same goes for the bounds and the background colour.
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ZoomFactor(double) override { return E_NOTIMPL; }
    // An event left as a stub refuses the handler without taking a reference, so it adds nothing
    // that has to be released at shutdown.
    HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(Unused*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken) override { return E_NOTIMPL; }
    // Another way to set the bounds, which Controller does not accept; a program that changes over
    // from put_Bounds needs an override there.
    HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(Unused*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_GotFocus(Unused*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_LostFocus(Unused*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(Unused*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND) override { return E_NOTIMPL; }
    // Controller counts these calls in Runtime::moves, which is how a test sees that the program
    // passed on a move of its window.
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return E_NOTIMPL; }
    // Controller has to override this, because the closed flag, the release of the view's handlers
    // and the browser's exit all start from Close.
    HRESULT STDMETHODCALLTYPE Close() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2**) override { return E_NOTIMPL; }
    // ICoreWebView2Controller2
    HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(Color*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Color) override { return E_NOTIMPL; }
};

// Base of WebView, which overrides five pairs of add and remove methods. The events for content,
// source, history, frames, script dialogs and permissions refuse registration.
struct StubWebView : ICoreWebView2 {
    // ICoreWebView2
    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR*) override { return E_NOTIMPL; }
    // Stays unsupported in the fake: the program's page arrives through NavigateToString, and a
    // navigation by the page itself through Runtime::navigate.
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler*,
                                                     EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_ContentLoading(Unused*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_SourceChanged(Unused*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_HistoryChanged(Unused*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*,
                                                      EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken) override { return E_NOTIMPL; }
    // Shares its handler type with add_NavigationStarting, but WebView overrides only that one. A
    // handler object offered to both is registered for the main page and hears nothing of frames.
    HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler*,
                                                          EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(Unused*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(Unused*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_PermissionRequested(Unused*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler*,
                                                EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*) override {
        return E_NOTIMPL;
    }
    // WebView reports the same id for each added script, so an override of this method would first
    // need distinct ids there.
    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR, ICoreWebView2ExecuteScriptCompletedHandler*) override {
        return E_NOTIMPL;
    }
    // The image format is passed as a 32-bit integer, the size the published enum has in the call.
    HRESULT STDMETHODCALLTYPE CapturePreview(std::int32_t, IStream*, Unused*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reload() override { return E_NOTIMPL; }
    // WebView overrides neither this nor the string form, so a message from the program to the
    // page fails with E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler*,
                                                     EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, Unused*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GoBack() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GoForward() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR, Unused**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler*,
                                                     EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken) override { return E_NOTIMPL; }
};

// Base of Settings, which overrides put_AreDevToolsEnabled alone. A program that sets scripts, web
// messages, dialogs or the status bar gets E_NOTIMPL, and must either carry on or be given another
// override.
struct StubSettings : ICoreWebView2Settings {
    // ICoreWebView2Settings
    HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL) override { return E_NOTIMPL; }
};

// Base of NavigationStartingArgs, which overrides get_Uri and put_Cancel. That is enough for a
// handler to judge an address and refuse it, but not to ask whether the user or a redirect started
// the navigation.
struct StubNavigationStartingEventArgs : ICoreWebView2NavigationStartingEventArgs {
    // ICoreWebView2NavigationStartingEventArgs
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_RequestHeaders(Unused**) override { return E_NOTIMPL; }
    // Stays a stub beside a working put_Cancel, so a handler cannot read back its own decision;
    // the fake uses cancelled() for that.
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL) override { return E_NOTIMPL; }
};

// Base of NavigationCompletedArgs, which overrides the success flag and the error status.
struct StubNavigationCompletedEventArgs : ICoreWebView2NavigationCompletedEventArgs {
    // ICoreWebView2NavigationCompletedEventArgs
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(std::int32_t*) override { return E_NOTIMPL; }
    // Without an id a handler cannot match a completion to its start by number. WebView::navigate
    // raises both within one call, the start first.
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64*) override { return E_NOTIMPL; }
};

// Base of ProcessFailedArgs, which overrides the one method here, so nothing of this interface is
// left unsupported.
struct StubProcessFailedEventArgs : ICoreWebView2ProcessFailedEventArgs {
    // ICoreWebView2ProcessFailedEventArgs
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(ProcessFailedKind*) override { return E_NOTIMPL; }
};

// Base of BrowserExitedArgs, which overrides neither method: a handler that asks for the exit kind
// or the process id gets E_NOTIMPL, and has only the event itself to go by.
struct StubBrowserProcessExitedEventArgs : ICoreWebView2BrowserProcessExitedEventArgs {
    // ICoreWebView2BrowserProcessExitedEventArgs
    HRESULT STDMETHODCALLTYPE get_BrowserProcessExitKind(std::int32_t*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32*) override { return E_NOTIMPL; }
};

}  // namespace harrow::webview2::fake
