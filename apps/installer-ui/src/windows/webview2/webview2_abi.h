/*
 * Describes the WebView2 runtime's COM objects to the compiler, so that calls go straight through
 * their vtables. Control starts at CreateEnvironmentFunction, whose handler receives the
 * environment; the environment creates a controller through a second handler, and the controller
 * hands out the view, which gives access to settings, scripts, events and navigation. The handler
 * interfaces run the other way: this program implements them and the runtime calls Invoke, passing
 * an argument interface with the details of an event. InterfaceId ties a handler type to the IID
 * its QueryInterface has to recognise. There are only declarations and constants here, no state.
 */
#pragma once

// WebView2 COM interfaces, declared by hand (Win32: unknwn.h, objidl.h). Only the interfaces this
// program calls or implements are here. Every slot up to the last one we call is declared, in
// vtable order, because a missing or swapped entry would shift every later slot and silently call
// the wrong method; the slot-number test checks each method we call against its documented index.
//
// Rules that keep the layout COM-compatible: single inheritance from IUnknown or the previous
// version, pure virtual methods only, no destructor, no data. Structs travel by value exactly where
// the interface takes them by value (RECT, COREWEBVIEW2_COLOR, EventRegistrationToken).

#include <windows.h>

#include <objidl.h>
#include <unknwn.h>

#include <cstdint>

namespace harrow::webview2 {

// Receipt for one added event handler: an add_ method fills it in, and the remove_ method of the
// same event on the same object takes it back. The number means nothing outside that pair.
struct EventRegistrationToken {
    std::int64_t value;
};

// Alpha first; the runtime accepts only alpha 0 or 255.
struct Color {
    // The order is A, R, G, B in memory, unlike a COLORREF, so the two cannot be cast into each
    // other. Opaque red is {255, 255, 0, 0} and fully transparent is {0, 0, 0, 0}.
    BYTE A;
    BYTE R;
    BYTE G;
    BYTE B;
};

// Why a process of the runtime ended (ProcessFailed); the runtime may add kinds.
enum ProcessFailedKind : std::int32_t {
    // Zero is a real kind, so a zero-initialised variable that a failed getter left alone reads as
    // a browser exit, for which process_failure_action() answers Close whatever the reload count.
    ProcessFailedBrowserExited = 0,
    // Worth a reload while the count is below max_page_reloads (3): with 0, 1 or 2 reloads behind
    // it the page is loaded again, with 3 the answer is Close. During the first load this kind
    // ends the start instead.
    ProcessFailedRenderExited = 1,
    // Shares the reload limit with a render exit, but load_breaking_failure_text() has no text for
    // it: a page that hangs while loading does not count as a broken load.
    ProcessFailedRenderUnresponsive = 2,
    // Handled by the default branches in web_view_rules.cpp, the same as a kind this enum does not
    // list. The fixed 32-bit underlying type lets such an unlisted value be stored and compared
    // without undefined behaviour.
    ProcessFailedFrameRenderExited = 3,
};

// Tells the web view how focus arrives: Next and Previous stand for tabbing in forwards or
// backwards, Programmatic for the host setting focus by itself.
enum MoveFocusReason : std::int32_t { MoveFocusProgrammatic = 0, MoveFocusNext = 1, MoveFocusPrevious = 2 };

// The handlers below mention these types before their definitions, and some definitions refer to
// each other. Pointers to incomplete types are enough for that, so the order of the definitions
// further down is free.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2NavigationCompletedEventArgs;
struct ICoreWebView2ProcessFailedEventArgs;
struct ICoreWebView2BrowserProcessExitedEventArgs;

// Interfaces the runtime hands us but that we never call are passed as IUnknown: only their
// position in the vtable matters here.
using Unused = IUnknown;

// Invoke is slot 3, right after IUnknown's QueryInterface, AddRef and Release (0 to 2), as in
// every handler here. Check errorCode before touching the pointer, and take a reference to keep
// the environment after Invoke returns. IUnknown has no virtual destructor, so an implementation's
// Release must delete the object through its concrete class.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Environment* environment) = 0;
};

// The controller arrives under the same terms as the environment: usable only when errorCode
// reports success, and gone after Invoke unless a reference was taken.
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Controller* controller) = 0;
};

// Reports that the script is registered; `id` is what RemoveScriptToExecuteOnDocumentCreated would
// take. Navigating before this call arrives risks a page that starts without the script, which is
// why registration is a start-up step of its own.
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR id) = 0;
};

// Needed to spell the last parameter of ExecuteScript. WebView::evaluate_script() runs without a
// completion handler, so this interface has an IID but no InterfaceId entry.
struct ICoreWebView2ExecuteScriptCompletedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR resultObjectAsJson) = 0;
};

// A navigation can be stopped only from inside this Invoke, through put_Cancel on `args`; once it
// returns, the navigation goes ahead. A decision posted to the message loop would come too late.
struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) = 0;
};

struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};

struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};

// Runs for failed navigations as well as successful ones, so its arrival alone does not mean that
// the page is there; get_IsSuccess on `args` tells.
struct ICoreWebView2NavigationCompletedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2NavigationCompletedEventArgs* args) = 0;
};

struct ICoreWebView2ProcessFailedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) = 0;
};

// The sender is the environment, not a view: the event comes when the browser process has ended,
// after the controller and view have been closed. That is why the environment has to outlive them.
struct ICoreWebView2BrowserProcessExitedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2Environment* sender,
                                             ICoreWebView2BrowserProcessExitedEventArgs* args) = 0;
};

// Its own methods begin at slot 3 because IUnknown fills 0 to 2; the trailing number on each
// declaration is that absolute slot. The list must stay complete here, since the later versions
// derive from it and continue the count.
struct ICoreWebView2Environment : IUnknown {
    // Asynchronous: the returned HRESULT only says whether the request was taken, and the
    // controller comes through `handler` later. The result is delivered through the calling
    // thread's message loop, so a thread that waits without pumping messages never receives it.
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;  // 3
    virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase,
                                                                LPCWSTR headers, Unused** response) = 0;  // 4
    virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* versionInfo) = 0;                  // 5
    virtual HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(Unused* handler,
                                                                     EventRegistrationToken* token) = 0;    // 6
    virtual HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken token) = 0;  // 7
};

// Versions 2 to 4 only stand in for their slots: none of their methods is called, so their
// parameters are left out (a declaration's parameters do not change the vtable).
struct ICoreWebView2Environment2 : ICoreWebView2Environment {
    // Do not call a method declared this way: the runtime would read arguments that were never
    // passed. Write out the real parameter list first; that leaves the slot where it is.
    virtual HRESULT STDMETHODCALLTYPE CreateWebResourceRequest() = 0;  // 8
};
struct ICoreWebView2Environment3 : ICoreWebView2Environment2 {
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionController() = 0;  // 9
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2PointerInfo() = 0;            // 10
};
struct ICoreWebView2Environment4 : ICoreWebView2Environment3 {
    virtual HRESULT STDMETHODCALLTYPE GetProviderForHwnd() = 0;  // 11
};
// Older runtimes answer E_NOINTERFACE.
struct ICoreWebView2Environment5 : ICoreWebView2Environment4 {
    virtual HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* handler,
                                                               EventRegistrationToken* token) = 0;    // 12
    virtual HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken token) = 0;  // 13
};

// The host's side of the web view: placement, visibility, focus and lifetime, while page content
// belongs to ICoreWebView2. Like the first environment version it must be listed to its end,
// because ICoreWebView2Controller2 continues after slot 25.
struct ICoreWebView2Controller : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* isVisible) = 0;                                          // 3
    // BOOL is a 32-bit integer in these interfaces. Replacing it with the one-byte C++ bool would
    // give the runtime a pointer to too small a variable, and it would write past its end.
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL isVisible) = 0;                                           // 4
    virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;                                                // 5
    // The rectangle is relative to the client area of the parent window, not to the screen, so
    // moving the window leaves it valid and resizing does not.
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;                                                 // 6
    virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoomFactor) = 0;                                      // 7
    virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoomFactor) = 0;                                       // 8
    virtual HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(Unused* handler, EventRegistrationToken* token) = 0;   // 9
    virtual HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken token) = 0;                  // 10
    virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoomFactor) = 0;                  // 11
    virtual HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason reason) = 0;                                       // 12
    virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(Unused* handler, EventRegistrationToken* token) = 0;  // 13
    virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken token) = 0;                 // 14
    virtual HRESULT STDMETHODCALLTYPE add_GotFocus(Unused* handler, EventRegistrationToken* token) = 0;            // 15
    virtual HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken token) = 0;                           // 16
    virtual HRESULT STDMETHODCALLTYPE add_LostFocus(Unused* handler, EventRegistrationToken* token) = 0;           // 17
    virtual HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken token) = 0;                          // 18
    virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(Unused* handler,
                                                                EventRegistrationToken* token) = 0;    // 19
    virtual HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) = 0;  // 20
    virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parentWindow) = 0;                        // 21
    virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parentWindow) = 0;                         // 22
    virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;                         // 23
    // Shuts the web view down at once, whereas releasing the pointers only drops references.
    // Handlers that need removing must be removed before this, while the view still accepts calls.
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;                                                     // 24
    // The returned pointer already carries a reference that the caller must release, the usual COM
    // rule for interface out parameters. Attach it to an owner without another AddRef, or the view
    // leaks.
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) = 0;              // 25
};

// Runtime build 774 and later; older runtimes answer E_NOINTERFACE.
struct ICoreWebView2Controller2 : ICoreWebView2Controller {
    // First slot after the base interface's 25. Reach this version through QueryInterface with
    // IID_ICoreWebView2Controller2; a plain cast of a controller pointer would read past the
    // vtable of a runtime that lacks it.
    virtual HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(Color* value) = 0;  // 26
    virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Color value) = 0;   // 27
};

// The runtime's own interface goes on after slot 45. Stopping early is harmless for calls, since
// they only index the part declared here, but a later version must not be derived from this type
// until the remaining slots are filled in; its first method would otherwise land on 46.
struct ICoreWebView2 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;  // 3
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;                         // 4
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;                           // 5
    // Shows the page from a string in memory. The navigation still raises NavigationStarting with
    // a URI chosen by the runtime, and NavigationFilter refuses anything before arm(), so arm the
    // filter before this call or the page itself is turned away.
    virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR htmlContent) = 0;           // 6
    // The pattern for all add_ methods here: the handler goes in, the token comes out, and the
    // token has to be kept for the matching remove_ method.
    virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                             EventRegistrationToken* token) = 0;               // 7
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) = 0;             // 8
    virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(Unused* handler, EventRegistrationToken* token) = 0;  // 9
    virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) = 0;                 // 10
    virtual HRESULT STDMETHODCALLTYPE add_SourceChanged(Unused* handler, EventRegistrationToken* token) = 0;   // 11
    virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken token) = 0;                  // 12
    virtual HRESULT STDMETHODCALLTYPE add_HistoryChanged(Unused* handler, EventRegistrationToken* token) = 0;  // 13
    virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken token) = 0;                 // 14
    virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                              EventRegistrationToken* token) = 0;    // 15
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) = 0;  // 16
    // Takes the same handler type as the main frame's event. Keep the two apart when a
    // NavigationFilter is behind the handler: the filter adopts the first URI it sees once armed,
    // and a frame's URI must not become the page's.
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                                  EventRegistrationToken* token) = 0;    // 17
    virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken token) = 0;  // 18
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(Unused* handler,
                                                                   EventRegistrationToken* token) = 0;    // 19
    virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken token) = 0;  // 20
    virtual HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(Unused* handler,
                                                              EventRegistrationToken* token) = 0;    // 21
    virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken token) = 0;  // 22
    virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(Unused* handler,
                                                              EventRegistrationToken* token) = 0;    // 23
    virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) = 0;  // 24
    virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                        EventRegistrationToken* token) = 0;    // 25
    virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) = 0;  // 26
    // The script runs in documents created after the registration, ahead of their own scripts; a
    // document already showing is not touched.
    virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR javaScript, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;  // 27
    virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;                // 28
    // Runs in the current document, so text sent before the page has loaded can miss the functions
    // it wants to call.
    virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR javaScript,
                                                    ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;  // 29
    // The runtime declares an enum for `imageFormat`; a 32-bit integer has the same size and
    // spares a type for a method that only holds its slot.
    virtual HRESULT STDMETHODCALLTYPE CapturePreview(std::int32_t imageFormat, IStream* imageStream,
                                                     Unused* handler) = 0;                     // 30
    virtual HRESULT STDMETHODCALLTYPE Reload() = 0;                                            // 31
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR webMessageAsJson) = 0;      // 32
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR webMessageAsString) = 0;  // 33
    virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                             EventRegistrationToken* token) = 0;    // 34
    virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) = 0;  // 35
    virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR methodName, LPCWSTR parametersAsJson,
                                                                 Unused* handler) = 0;                             // 36
    // The same number that the exit event's get_BrowserProcessId reports, so it can tell which
    // browser process an exit belongs to, provided that it is read while the view is open.
    virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) = 0;                                     // 37
    virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* canGoBack) = 0;                                          // 38
    virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* canGoForward) = 0;                                    // 39
    virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;                                                                // 40
    virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;                                                             // 41
    virtual HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR eventName, Unused** receiver) = 0;  // 42
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;                                                                  // 43
    virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                             EventRegistrationToken* token) = 0;    // 44
    virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) = 0;  // 45
};

// Some settings act only from the next navigation on, so they have to be set before the page is
// loaded. Slots after 12 are left out, with the same limit on deriving a later version as for
// ICoreWebView2.
struct ICoreWebView2Settings : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* value) = 0;                 // 3
    virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) = 0;                  // 4
    virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* value) = 0;             // 5
    virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) = 0;              // 6
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* value) = 0;  // 7
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) = 0;   // 8
    virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* value) = 0;              // 9
    virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) = 0;               // 10
    virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* value) = 0;              // 11
    virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) = 0;               // 12
};

struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
    // The runtime allocates the string and the caller frees it with CoTaskMemFree; the same goes
    // for the other LPWSTR* results in this header.
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;                         // 3
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* isUserInitiated) = 0;   // 4
    virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* isRedirected) = 0;         // 5
    virtual HRESULT STDMETHODCALLTYPE get_RequestHeaders(Unused** requestHeaders) = 0;  // 6
    virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;                     // 7
    // The opposite sense of NavigationFilter::allow(): TRUE stops the navigation, and an allowed
    // one needs no call.
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;                      // 8
};

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;                            // 3
    // Works for whatever the page posted, with strings in JSON form: a posted abc comes back as
    // "abc", quotes included.
    virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* webMessageAsJson) = 0;        // 4
    // Gives the bare text, abc without quotes, but fails when the page posted something other than
    // a string, so the HRESULT must be checked before the pointer is used.
    virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* webMessageAsString) = 0;  // 5
};

// Here the setters come before the getters.
struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;                      // 3
    virtual HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* newWindow) = 0;   // 4
    virtual HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** newWindow) = 0;  // 5
    // TRUE without a put_NewWindow call means that no window opens. Left at FALSE, the runtime
    // opens a pop-up window of its own.
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;                 // 6
};

struct ICoreWebView2NavigationCompletedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* isSuccess) = 0;                    // 3
    // Meaningful only when get_IsSuccess gave FALSE. The runtime's enum is read as a plain 32-bit
    // integer, which is what web_error_status_text() takes: 14 becomes "web error status 14
    // (operation canceled)", 5 just "web error status 5".
    virtual HRESULT STDMETHODCALLTYPE get_WebErrorStatus(std::int32_t* webErrorStatus) = 0;  // 4
    virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* navigationId) = 0;            // 5
};

struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
    // The value is what process_failure_action() and load_breaking_failure_text() take as `kind`;
    // the enum converts to their std::int32_t by itself.
    virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(ProcessFailedKind* kind) = 0;  // 3
};

struct ICoreWebView2BrowserProcessExitedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessExitKind(std::int32_t* kind) = 0;  // 3
    virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) = 0;             // 4
};

// Our own IID constants: __uuidof does not know these declarations.
inline constexpr IID IID_ICoreWebView2Environment = {
    0xB96D755E, 0x0319, 0x4E92, {0xA2, 0x96, 0x23, 0x43, 0x6F, 0x46, 0xA1, 0xFC}};
// To compare with the usual GUID notation, read the first two bytes of the array as the fourth
// group and the other six as the fifth: 4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D. A wrong digit still
// compiles and shows only at run time, when QueryInterface fails to match.
inline constexpr IID IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler = {
    0x4E8A3389, 0xC9D8, 0x4BD2, {0xB6, 0xB5, 0x12, 0x4F, 0xEE, 0x6C, 0xC1, 0x4D}};
inline constexpr IID IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler = {
    0x6C4819F3, 0xC9B7, 0x4260, {0x81, 0x27, 0xC9, 0xF5, 0xBD, 0xE7, 0xF6, 0x8C}};
inline constexpr IID IID_ICoreWebView2Controller = {
    0x4D00C0D1, 0x9434, 0x4EB6, {0x80, 0x78, 0x86, 0x97, 0xA5, 0x60, 0x33, 0x4F}};
inline constexpr IID IID_ICoreWebView2Controller2 = {
    0xC979903E, 0xD4CA, 0x4228, {0x92, 0xEB, 0x47, 0xEE, 0x3F, 0xA9, 0x6E, 0xAB}};
inline constexpr IID IID_ICoreWebView2 = {0x76ECEACB, 0x0462, 0x4D94, {0xAC, 0x83, 0x42, 0x3A, 0x67, 0x93, 0x77, 0x5E}};
inline constexpr IID IID_ICoreWebView2Settings = {
    0xE562E4F0, 0xD7FA, 0x43AC, {0x8D, 0x71, 0xC0, 0x51, 0x50, 0x49, 0x9F, 0x00}};
inline constexpr IID IID_ICoreWebView2NavigationStartingEventHandler = {
    0x9ADBE429, 0xF36D, 0x432B, {0x9D, 0xDC, 0xF8, 0x88, 0x1F, 0xBD, 0x76, 0xE3}};
inline constexpr IID IID_ICoreWebView2NavigationStartingEventArgs = {
    0x5B495469, 0xE119, 0x438A, {0x9B, 0x18, 0x76, 0x04, 0xF2, 0x5F, 0x2E, 0x49}};
inline constexpr IID IID_ICoreWebView2WebMessageReceivedEventHandler = {
    0x57213F19, 0x00E6, 0x49FA, {0x8E, 0x07, 0x89, 0x8E, 0xA0, 0x1E, 0xCB, 0xD2}};
inline constexpr IID IID_ICoreWebView2WebMessageReceivedEventArgs = {
    0x0F99A40C, 0xE962, 0x4207, {0x9E, 0x92, 0xE3, 0xD5, 0x42, 0xEF, 0xF8, 0x49}};
inline constexpr IID IID_ICoreWebView2NewWindowRequestedEventHandler = {
    0xD4C185FE, 0xC81C, 0x4989, {0x97, 0xAF, 0x2D, 0x3F, 0xA7, 0xAB, 0x56, 0x51}};
inline constexpr IID IID_ICoreWebView2NewWindowRequestedEventArgs = {
    0x34ACB11C, 0xFC37, 0x4418, {0x91, 0x32, 0xF9, 0xC2, 0x1D, 0x1E, 0xAF, 0xB9}};
inline constexpr IID IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler = {
    0xB99369F3, 0x9B11, 0x47B5, {0xBC, 0x6F, 0x8E, 0x78, 0x95, 0xFC, 0xEA, 0x17}};
inline constexpr IID IID_ICoreWebView2ExecuteScriptCompletedHandler = {
    0x49511172, 0xCC67, 0x4BCA, {0x99, 0x23, 0x13, 0x71, 0x12, 0xF4, 0xC4, 0xCC}};
// Asked of the environment to learn about browser exits. When a runtime refuses it, there is no
// exit event to wait for and wait_for_browser_exit() returns at once.
inline constexpr IID IID_ICoreWebView2Environment5 = {
    0x319E423D, 0xE0D7, 0x4B8D, {0x92, 0x54, 0xAE, 0x94, 0x75, 0xDE, 0x9B, 0x17}};
inline constexpr IID IID_ICoreWebView2NavigationCompletedEventHandler = {
    0xD33A35BF, 0x1C49, 0x4F98, {0x93, 0xAB, 0x00, 0x6E, 0x05, 0x33, 0xFE, 0x1C}};
inline constexpr IID IID_ICoreWebView2NavigationCompletedEventArgs = {
    0x30D68B7D, 0x20D9, 0x4752, {0xA9, 0xCA, 0xEC, 0x84, 0x48, 0xFB, 0xB5, 0xC1}};
inline constexpr IID IID_ICoreWebView2ProcessFailedEventHandler = {
    0x79E0AEA4, 0x990B, 0x42D9, {0xAA, 0x1D, 0x0F, 0xCC, 0x2E, 0x5B, 0xC7, 0xF1}};
inline constexpr IID IID_ICoreWebView2ProcessFailedEventArgs = {
    0x8155A9A4, 0x1474, 0x4A86, {0x8C, 0xAE, 0x15, 0x1B, 0x0F, 0xA6, 0xB8, 0xCA}};
inline constexpr IID IID_ICoreWebView2BrowserProcessExitedEventHandler = {
    0xFA504257, 0xA216, 0x4911, {0xA8, 0x60, 0xFE, 0x88, 0x25, 0x71, 0x28, 0x61}};
inline constexpr IID IID_ICoreWebView2BrowserProcessExitedEventArgs = {
    0x1F00663F, 0xAF8C, 0x4782, {0x9C, 0xDD, 0xDD, 0x01, 0xC5, 0x2E, 0x34, 0xCB}};

// The handler interfaces we implement, with the IID each must answer to in QueryInterface.
template <class Interface>
struct InterfaceId;
// Builds the constant's name by pasting IID_ before the interface name, so both must be spelled
// alike. `value` is a reference to the inline constant, not a copy. The primary template has no
// definition, so asking for an interface without an entry stops the build instead of answering
// with a wrong IID.
#define HARROW_WEBVIEW2_IID(Interface)                       \
    template <>                                              \
    struct InterfaceId<Interface> {                          \
        static constexpr const IID& value = IID_##Interface; \
    }
// A new handler interface needs three things: its declaration, its IID constant and an entry here,
// before the macro is undefined.
HARROW_WEBVIEW2_IID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler);
HARROW_WEBVIEW2_IID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler);
HARROW_WEBVIEW2_IID(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler);
HARROW_WEBVIEW2_IID(ICoreWebView2NavigationStartingEventHandler);
HARROW_WEBVIEW2_IID(ICoreWebView2WebMessageReceivedEventHandler);
HARROW_WEBVIEW2_IID(ICoreWebView2NewWindowRequestedEventHandler);
HARROW_WEBVIEW2_IID(ICoreWebView2NavigationCompletedEventHandler);
HARROW_WEBVIEW2_IID(ICoreWebView2ProcessFailedEventHandler);
HARROW_WEBVIEW2_IID(ICoreWebView2BrowserProcessExitedEventHandler);
#undef HARROW_WEBVIEW2_IID

// The runtime's own environment-creation export in EmbeddedBrowserWebView.dll.
using CreateEnvironmentFunction = HRESULT(STDAPICALLTYPE*)(
    bool checkRunningInstance, int runtimeType, PCWSTR userDataFolder, IUnknown* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace harrow::webview2
