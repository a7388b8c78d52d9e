// The runtime side of the WebView2 COM interfaces, declared slot by slot in vtable order.
//
// Every method is virtual with a body that reports the slot as unimplemented and answers E_NOTIMPL, so
// an object overrides only what it really does and still has every later slot at the right index. No
// data members and no virtual destructor: either would change the layout the host expects.
#pragma once

#include <eventtoken.h>
#include <unknwn.h>
#include <windows.h>

#include <cstdint>

namespace standin {

// Writes the slot's name to stderr the first time it is hit; always E_NOTIMPL.
HRESULT unimplemented(const char* slot);

}  // namespace standin

// Forms a whole function body, so the semicolon after each use is just an empty member
// declaration. __PRETTY_FUNCTION__ includes the interface and the parameters, which tells apart
// methods of the same name, such as get_Uri on two argument objects. The body leaves out
// parameters untouched, so a caller that ignores E_NOTIMPL goes on with whatever its variable held
// before.
#define STANDIN_SLOT \
    { return standin::unimplemented(__PRETTY_FUNCTION__); }
// STDMETHODCALLTYPE is part of the binary contract: on 32-bit x86 it makes the callee clear the
// stack, and a mismatch would corrupt it. An override has to repeat the same signature, otherwise
// it adds a new slot at the end and the inherited body still answers.
#define STANDIN_METHOD virtual HRESULT STDMETHODCALLTYPE

// Passed by value to put_DefaultBackgroundColor, so both the size of 4 bytes and the order of the
// fields are fixed. A host colour of {255, 22, 24, 28} arrives as A 255, R 22, G 24 and B 28.
struct COREWEBVIEW2_COLOR {
    BYTE A;
    BYTE R;
    BYTE G;
    BYTE B;
};

// The handlers below take pointers to these interfaces, and the interfaces take pointers to the
// handlers. Declaring the names first breaks that circle, as a pointer needs no complete type.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;

// ---- handlers the host implements (called, never implemented, here) ----

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
    // Pure virtual, because the object comes from the host and is called through the host's own
    // vtable, at slot 3 after IUnknown's three. A runtime that answers later than the call that
    // handed over the handler has to hold a reference to it until then. By COM rules the created
    // object is lent for the call, and the host adds a reference to keep it.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Environment* created) = 0;
};
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Controller* created) = 0;
};
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
    // The id is what RemoveScriptToExecuteOnDocumentCreated takes later. The string is the
    // caller's, so a host that needs it after Invoke has to copy it.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR id) = 0;
};
struct ICoreWebView2ExecuteScriptCompletedHandler : IUnknown {
    // The result is JSON text and not the bare value: a script that yields the string ok arrives
    // with its quotation marks, as "ok".
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR resultObjectAsJson) = 0;
};

// ---- argument objects the runtime implements ----

struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
    // Returned strings follow the COM rule for out parameters: the override allocates with
    // CoTaskMemAlloc and the host frees with CoTaskMemFree. Memory from new or a pointer into a
    // std::wstring would break the host's free.
    STANDIN_METHOD get_Uri(LPWSTR*) STANDIN_SLOT;                // 3
    STANDIN_METHOD get_IsUserInitiated(BOOL*) STANDIN_SLOT;      // 4
    STANDIN_METHOD get_IsRedirected(BOOL*) STANDIN_SLOT;         // 5
    STANDIN_METHOD get_RequestHeaders(IUnknown**) STANDIN_SLOT;  // 6
    STANDIN_METHOD get_Cancel(BOOL*) STANDIN_SLOT;               // 7
    // The host calls this from inside its Invoke, so the runtime side can know the decision once
    // the handler has returned, and has to look at it before it loads anything.
    STANDIN_METHOD put_Cancel(BOOL) STANDIN_SLOT;                // 8
    // The same id comes back in the completed event's arguments, which is how a host matches the
    // end of a navigation to its start.
    STANDIN_METHOD get_NavigationId(UINT64*) STANDIN_SLOT;       // 9
};
struct ICoreWebView2NavigationCompletedEventArgs : IUnknown {
    // BOOL is a 4-byte int. An override has to write the whole of it, as writing through a C++
    // bool pointer would leave three bytes of the host's variable unset.
    STANDIN_METHOD get_IsSuccess(BOOL*) STANDIN_SLOT;        // 3
    // The public interface has an enum here. INT32 has the same 4 bytes, so the call is the same
    // and the enum need not be declared.
    STANDIN_METHOD get_WebErrorStatus(INT32*) STANDIN_SLOT;  // 4
    STANDIN_METHOD get_NavigationId(UINT64*) STANDIN_SLOT;   // 5
};
struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
    STANDIN_METHOD get_Source(LPWSTR*) STANDIN_SLOT;                // 3
    STANDIN_METHOD get_WebMessageAsJson(LPWSTR*) STANDIN_SLOT;      // 4
    // Succeeds for messages that the page posted as a string; for other values the real runtime
    // returns an error, and the host would have to use the JSON form in slot 4.
    STANDIN_METHOD TryGetWebMessageAsString(LPWSTR*) STANDIN_SLOT;  // 5
};
// Here the setters come before the getters.
struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
    STANDIN_METHOD get_Uri(LPWSTR*) STANDIN_SLOT;                // 3
    // The order matters because a swapped pair still accepts the call. With the getters first,
    // slot 6 would be get_Handled, and the host's put_Handled(TRUE) would reach it with 1 as the
    // address to write to.
    STANDIN_METHOD put_NewWindow(ICoreWebView2*) STANDIN_SLOT;   // 4
    STANDIN_METHOD get_NewWindow(ICoreWebView2**) STANDIN_SLOT;  // 5
    STANDIN_METHOD put_Handled(BOOL) STANDIN_SLOT;               // 6
    STANDIN_METHOD get_Handled(BOOL*) STANDIN_SLOT;              // 7
    STANDIN_METHOD get_IsUserInitiated(BOOL*) STANDIN_SLOT;      // 8
    // Interfaces that have no declaration here, like the deferral, appear as IUnknown. All
    // interface pointers have one size, so the slot and the call stay the same.
    STANDIN_METHOD GetDeferral(IUnknown**) STANDIN_SLOT;         // 9
    STANDIN_METHOD get_WindowFeatures(IUnknown**) STANDIN_SLOT;  // 10
};
struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
    // The kind is 0 when the browser process has exited and 1 when a render process has. The host
    // treats the two differently, so an override must report the exact number.
    STANDIN_METHOD get_ProcessFailedKind(INT32*) STANDIN_SLOT;  // 3
};
struct ICoreWebView2BrowserProcessExitedEventArgs : IUnknown {
    // Kind 0 is a normal exit and 1 a failed one.
    STANDIN_METHOD get_BrowserProcessExitKind(INT32*) STANDIN_SLOT;  // 3
    STANDIN_METHOD get_BrowserProcessId(UINT32*) STANDIN_SLOT;       // 4
};

// ---- event handlers the host implements ----

struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
    // One handler type serves two events of the web view: navigations of the main frame (slot 7)
    // and those of frames inside the page (slot 17).
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) = 0;
};
struct ICoreWebView2NavigationCompletedEventHandler : IUnknown {
    // Shared in the same way by slots 15 and 19, for the main frame and for inner frames.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2NavigationCompletedEventArgs* args) = 0;
};
struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};
struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
    // The host answers through put_Handled on the arguments; TRUE tells the runtime not to open a
    // window of its own.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};
struct ICoreWebView2ProcessFailedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) = 0;
};
struct ICoreWebView2BrowserProcessExitedEventHandler : IUnknown {
    // The sender is the environment and not a web view, since this event comes after the web views
    // of that browser process are gone.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2Environment* sender,
                                             ICoreWebView2BrowserProcessExitedEventArgs* args) = 0;
};

// ---- environment ----

struct ICoreWebView2Environment : IUnknown {
    // The HRESULT says just whether the request was accepted. The controller itself arrives
    // through the handler, with an HRESULT of its own, so a host has to check both.
    STANDIN_METHOD CreateCoreWebView2Controller(HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*)
        STANDIN_SLOT;                                                                                    // 3
    STANDIN_METHOD CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR, IUnknown**) STANDIN_SLOT;  // 4
    STANDIN_METHOD get_BrowserVersionString(LPWSTR*) STANDIN_SLOT;                                       // 5
    STANDIN_METHOD add_NewBrowserVersionAvailable(IUnknown*, EventRegistrationToken*) STANDIN_SLOT;      // 6
    STANDIN_METHOD remove_NewBrowserVersionAvailable(EventRegistrationToken) STANDIN_SLOT;               // 7
};
// Each later version derives from the one before, so its methods follow on in the same vtable. One
// object built on the newest version can answer QueryInterface for the older ones with the same
// pointer, and adding a method to an older version would move all later slots.
struct ICoreWebView2Environment2 : ICoreWebView2Environment {
    STANDIN_METHOD CreateWebResourceRequest(LPCWSTR, LPCWSTR, IStream*, LPCWSTR, IUnknown**) STANDIN_SLOT;  // 8
};
struct ICoreWebView2Environment3 : ICoreWebView2Environment2 {
    STANDIN_METHOD CreateCoreWebView2CompositionController(HWND, IUnknown*) STANDIN_SLOT;  // 9
    STANDIN_METHOD CreateCoreWebView2PointerInfo(IUnknown**) STANDIN_SLOT;                 // 10
};
struct ICoreWebView2Environment4 : ICoreWebView2Environment3 {
    STANDIN_METHOD GetProviderForHwnd(HWND, IUnknown**) STANDIN_SLOT;  // 11
};
// The first slot here is 3 + 5 + 1 + 2 + 1 = 12: IUnknown's three, then the methods of the
// environment and of its versions 2, 3 and 4. A host asks for this version through QueryInterface,
// and a runtime that refuses it cannot report the browser's exit.
struct ICoreWebView2Environment5 : ICoreWebView2Environment4 {
    STANDIN_METHOD add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler*,
                                            EventRegistrationToken*) STANDIN_SLOT;    // 12
    // The token is an 8-byte struct passed by value, the one that the matching add method wrote.
    // Other remove methods in this header work the same way.
    STANDIN_METHOD remove_BrowserProcessExited(EventRegistrationToken) STANDIN_SLOT;  // 13
};

// ---- controller ----

struct ICoreWebView2Controller : IUnknown {
    STANDIN_METHOD get_IsVisible(BOOL*) STANDIN_SLOT;                                           // 3
    STANDIN_METHOD put_IsVisible(BOOL) STANDIN_SLOT;                                            // 4
    STANDIN_METHOD get_Bounds(RECT*) STANDIN_SLOT;                                              // 5
    // RECT is 16 bytes, so on x64 the caller passes the address of a copy. The parameter has to
    // stay a RECT by value to match that on the other side.
    STANDIN_METHOD put_Bounds(RECT) STANDIN_SLOT;                                               // 6
    STANDIN_METHOD get_ZoomFactor(double*) STANDIN_SLOT;                                        // 7
    STANDIN_METHOD put_ZoomFactor(double) STANDIN_SLOT;                                         // 8
    STANDIN_METHOD add_ZoomFactorChanged(IUnknown*, EventRegistrationToken*) STANDIN_SLOT;      // 9
    STANDIN_METHOD remove_ZoomFactorChanged(EventRegistrationToken) STANDIN_SLOT;               // 10
    // The double is the second parameter after this and so travels in a floating-point register on
    // x64; declaring it as an integer type would read the wrong register.
    STANDIN_METHOD SetBoundsAndZoomFactor(RECT, double) STANDIN_SLOT;                           // 11
    STANDIN_METHOD MoveFocus(INT32) STANDIN_SLOT;                                               // 12
    STANDIN_METHOD add_MoveFocusRequested(IUnknown*, EventRegistrationToken*) STANDIN_SLOT;     // 13
    STANDIN_METHOD remove_MoveFocusRequested(EventRegistrationToken) STANDIN_SLOT;              // 14
    STANDIN_METHOD add_GotFocus(IUnknown*, EventRegistrationToken*) STANDIN_SLOT;               // 15
    STANDIN_METHOD remove_GotFocus(EventRegistrationToken) STANDIN_SLOT;                        // 16
    STANDIN_METHOD add_LostFocus(IUnknown*, EventRegistrationToken*) STANDIN_SLOT;              // 17
    STANDIN_METHOD remove_LostFocus(EventRegistrationToken) STANDIN_SLOT;                       // 18
    STANDIN_METHOD add_AcceleratorKeyPressed(IUnknown*, EventRegistrationToken*) STANDIN_SLOT;  // 19
    STANDIN_METHOD remove_AcceleratorKeyPressed(EventRegistrationToken) STANDIN_SLOT;           // 20
    STANDIN_METHOD get_ParentWindow(HWND*) STANDIN_SLOT;                                        // 21
    STANDIN_METHOD put_ParentWindow(HWND) STANDIN_SLOT;                                         // 22
    STANDIN_METHOD NotifyParentWindowPositionChanged() STANDIN_SLOT;                            // 23
    // Closing is separate from releasing: the host calls this to shut the web view down, and may
    // still hold references to the controller and the web view afterwards.
    STANDIN_METHOD Close() STANDIN_SLOT;                                                        // 24
    // An interface handed out through a pointer to a pointer carries a reference for the caller.
    // An override has to call AddRef before it returns, or the host's Release would end the object
    // too early.
    STANDIN_METHOD get_CoreWebView2(ICoreWebView2**) STANDIN_SLOT;                              // 25
};
// The controller's own 23 methods fill slots 3 to 25, which puts this pair at 26 and 27.
struct ICoreWebView2Controller2 : ICoreWebView2Controller {
    STANDIN_METHOD get_DefaultBackgroundColor(COREWEBVIEW2_COLOR*) STANDIN_SLOT;  // 26
    STANDIN_METHOD put_DefaultBackgroundColor(COREWEBVIEW2_COLOR) STANDIN_SLOT;   // 27
};
// Slots 28 to 35, four groups of two; the group for the scale event is an add and a remove in
// place of a getter and a setter.
struct ICoreWebView2Controller3 : ICoreWebView2Controller2 {
    STANDIN_METHOD get_RasterizationScale(double*) STANDIN_SLOT;                                    // 28
    STANDIN_METHOD put_RasterizationScale(double) STANDIN_SLOT;                                     // 29
    STANDIN_METHOD get_ShouldDetectMonitorScaleChanges(BOOL*) STANDIN_SLOT;                         // 30
    STANDIN_METHOD put_ShouldDetectMonitorScaleChanges(BOOL) STANDIN_SLOT;                          // 31
    STANDIN_METHOD add_RasterizationScaleChanged(IUnknown*, EventRegistrationToken*) STANDIN_SLOT;  // 32
    STANDIN_METHOD remove_RasterizationScaleChanged(EventRegistrationToken) STANDIN_SLOT;           // 33
    STANDIN_METHOD get_BoundsMode(INT32*) STANDIN_SLOT;                                             // 34
    STANDIN_METHOD put_BoundsMode(INT32) STANDIN_SLOT;                                              // 35
};
struct ICoreWebView2Controller4 : ICoreWebView2Controller3 {
    STANDIN_METHOD get_AllowExternalDrop(BOOL*) STANDIN_SLOT;  // 36
    STANDIN_METHOD put_AllowExternalDrop(BOOL) STANDIN_SLOT;   // 37
};

// ---- the web view ----

struct ICoreWebView2 : IUnknown {
    // Hands out a reference too, so the settings object needs an AddRef for the host as in
    // get_CoreWebView2.
    STANDIN_METHOD get_Settings(ICoreWebView2Settings**) STANDIN_SLOT;  // 3
    STANDIN_METHOD get_Source(LPWSTR*) STANDIN_SLOT;                    // 4
    STANDIN_METHOD Navigate(LPCWSTR) STANDIN_SLOT;                      // 5
    // Takes the HTML itself, while Navigate in the slot before takes a URI. Both have the same
    // signature, so swapping them would compile and quietly treat the page's text as an address.
    STANDIN_METHOD NavigateToString(LPCWSTR) STANDIN_SLOT;              // 6
    STANDIN_METHOD add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler*,
                                          EventRegistrationToken*) STANDIN_SLOT;         // 7
    STANDIN_METHOD remove_NavigationStarting(EventRegistrationToken) STANDIN_SLOT;       // 8
    STANDIN_METHOD add_ContentLoading(IUnknown*, EventRegistrationToken*) STANDIN_SLOT;  // 9
    STANDIN_METHOD remove_ContentLoading(EventRegistrationToken) STANDIN_SLOT;           // 10
    STANDIN_METHOD add_SourceChanged(IUnknown*, EventRegistrationToken*) STANDIN_SLOT;   // 11
    STANDIN_METHOD remove_SourceChanged(EventRegistrationToken) STANDIN_SLOT;            // 12
    STANDIN_METHOD add_HistoryChanged(IUnknown*, EventRegistrationToken*) STANDIN_SLOT;  // 13
    STANDIN_METHOD remove_HistoryChanged(EventRegistrationToken) STANDIN_SLOT;           // 14
    STANDIN_METHOD add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*,
                                           EventRegistrationToken*) STANDIN_SLOT;    // 15
    STANDIN_METHOD remove_NavigationCompleted(EventRegistrationToken) STANDIN_SLOT;  // 16
    // The arguments have the same types as for add_NavigationStarting, so the compiler would not
    // notice if the two were swapped; the slot alone tells main frame and inner frames apart.
    STANDIN_METHOD add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler*,
                                               EventRegistrationToken*) STANDIN_SLOT;    // 17
    STANDIN_METHOD remove_FrameNavigationStarting(EventRegistrationToken) STANDIN_SLOT;  // 18
    STANDIN_METHOD add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*,
                                                EventRegistrationToken*) STANDIN_SLOT;        // 19
    STANDIN_METHOD remove_FrameNavigationCompleted(EventRegistrationToken) STANDIN_SLOT;      // 20
    STANDIN_METHOD add_ScriptDialogOpening(IUnknown*, EventRegistrationToken*) STANDIN_SLOT;  // 21
    STANDIN_METHOD remove_ScriptDialogOpening(EventRegistrationToken) STANDIN_SLOT;           // 22
    STANDIN_METHOD add_PermissionRequested(IUnknown*, EventRegistrationToken*) STANDIN_SLOT;  // 23
    STANDIN_METHOD remove_PermissionRequested(EventRegistrationToken) STANDIN_SLOT;           // 24
    STANDIN_METHOD add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler*,
                                     EventRegistrationToken*) STANDIN_SLOT;    // 25
    STANDIN_METHOD remove_ProcessFailed(EventRegistrationToken) STANDIN_SLOT;  // 26
    // Asynchronous: the script's id comes through the handler. The script runs in documents
    // created after it was added, so a host adds it before it loads the page.
    STANDIN_METHOD AddScriptToExecuteOnDocumentCreated(
        LPCWSTR,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*) STANDIN_SLOT;              // 27
    STANDIN_METHOD RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) STANDIN_SLOT;                      // 28
    STANDIN_METHOD ExecuteScript(LPCWSTR, ICoreWebView2ExecuteScriptCompletedHandler*) STANDIN_SLOT;  // 29
    STANDIN_METHOD CapturePreview(INT32, IStream*, IUnknown*) STANDIN_SLOT;                           // 30
    STANDIN_METHOD Reload() STANDIN_SLOT;                                                             // 31
    STANDIN_METHOD PostWebMessageAsJson(LPCWSTR) STANDIN_SLOT;                                        // 32
    STANDIN_METHOD PostWebMessageAsString(LPCWSTR) STANDIN_SLOT;                                      // 33
    // The event behind window.chrome.webview.postMessage in the page. The real runtime raises it
    // while web messages are enabled in the settings (slot 6 there).
    STANDIN_METHOD add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler*,
                                          EventRegistrationToken*) STANDIN_SLOT;          // 34
    STANDIN_METHOD remove_WebMessageReceived(EventRegistrationToken) STANDIN_SLOT;        // 35
    STANDIN_METHOD CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, IUnknown*) STANDIN_SLOT;  // 36
    STANDIN_METHOD get_BrowserProcessId(UINT32*) STANDIN_SLOT;                            // 37
    STANDIN_METHOD get_CanGoBack(BOOL*) STANDIN_SLOT;                                     // 38
    STANDIN_METHOD get_CanGoForward(BOOL*) STANDIN_SLOT;                                  // 39
    STANDIN_METHOD GoBack() STANDIN_SLOT;                                                 // 40
    STANDIN_METHOD GoForward() STANDIN_SLOT;                                              // 41
    STANDIN_METHOD GetDevToolsProtocolEventReceiver(LPCWSTR, IUnknown**) STANDIN_SLOT;    // 42
    STANDIN_METHOD Stop() STANDIN_SLOT;                                                   // 43
    STANDIN_METHOD add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler*,
                                          EventRegistrationToken*) STANDIN_SLOT;                           // 44
    STANDIN_METHOD remove_NewWindowRequested(EventRegistrationToken) STANDIN_SLOT;                         // 45
    STANDIN_METHOD add_DocumentTitleChanged(IUnknown*, EventRegistrationToken*) STANDIN_SLOT;              // 46
    STANDIN_METHOD remove_DocumentTitleChanged(EventRegistrationToken) STANDIN_SLOT;                       // 47
    STANDIN_METHOD get_DocumentTitle(LPWSTR*) STANDIN_SLOT;                                                // 48
    // VARIANT is a Windows type of its own layout, but it is passed by pointer here, so its size
    // has no effect on the call.
    STANDIN_METHOD AddHostObjectToScript(LPCWSTR, VARIANT*) STANDIN_SLOT;                                  // 49
    STANDIN_METHOD RemoveHostObjectFromScript(LPCWSTR) STANDIN_SLOT;                                       // 50
    STANDIN_METHOD OpenDevToolsWindow() STANDIN_SLOT;                                                      // 51
    STANDIN_METHOD add_ContainsFullScreenElementChanged(IUnknown*, EventRegistrationToken*) STANDIN_SLOT;  // 52
    STANDIN_METHOD remove_ContainsFullScreenElementChanged(EventRegistrationToken) STANDIN_SLOT;           // 53
    STANDIN_METHOD get_ContainsFullScreenElement(BOOL*) STANDIN_SLOT;                                      // 54
    STANDIN_METHOD add_WebResourceRequested(IUnknown*, EventRegistrationToken*) STANDIN_SLOT;              // 55
    STANDIN_METHOD remove_WebResourceRequested(EventRegistrationToken) STANDIN_SLOT;                       // 56
    STANDIN_METHOD AddWebResourceRequestedFilter(LPCWSTR, INT32) STANDIN_SLOT;                             // 57
    STANDIN_METHOD RemoveWebResourceRequestedFilter(LPCWSTR, INT32) STANDIN_SLOT;                          // 58
    STANDIN_METHOD add_WindowCloseRequested(IUnknown*, EventRegistrationToken*) STANDIN_SLOT;              // 59
    // Slot 60 closes the first version of the interface: 58 methods after IUnknown's three. A
    // later version would start at 61.
    STANDIN_METHOD remove_WindowCloseRequested(EventRegistrationToken) STANDIN_SLOT;                       // 60
};

// ---- settings ----

struct ICoreWebView2Settings : IUnknown {
    // The settings come as getter and setter pairs from here to the last version, so getters have
    // odd slots and setters the even slot after them. An even number beside a getter means the
    // order has slipped.
    STANDIN_METHOD get_IsScriptEnabled(BOOL*) STANDIN_SLOT;                 // 3
    STANDIN_METHOD put_IsScriptEnabled(BOOL) STANDIN_SLOT;                  // 4
    STANDIN_METHOD get_IsWebMessageEnabled(BOOL*) STANDIN_SLOT;             // 5
    STANDIN_METHOD put_IsWebMessageEnabled(BOOL) STANDIN_SLOT;              // 6
    STANDIN_METHOD get_AreDefaultScriptDialogsEnabled(BOOL*) STANDIN_SLOT;  // 7
    STANDIN_METHOD put_AreDefaultScriptDialogsEnabled(BOOL) STANDIN_SLOT;   // 8
    STANDIN_METHOD get_IsStatusBarEnabled(BOOL*) STANDIN_SLOT;              // 9
    STANDIN_METHOD put_IsStatusBarEnabled(BOOL) STANDIN_SLOT;               // 10
    STANDIN_METHOD get_AreDevToolsEnabled(BOOL*) STANDIN_SLOT;              // 11
    // The base has nine pairs, slots 3 to 20, and this setter ends the fifth: 3 + 2 * 5 - 1 = 12.
    STANDIN_METHOD put_AreDevToolsEnabled(BOOL) STANDIN_SLOT;               // 12
    STANDIN_METHOD get_AreDefaultContextMenusEnabled(BOOL*) STANDIN_SLOT;   // 13
    STANDIN_METHOD put_AreDefaultContextMenusEnabled(BOOL) STANDIN_SLOT;    // 14
    STANDIN_METHOD get_AreHostObjectsAllowed(BOOL*) STANDIN_SLOT;           // 15
    STANDIN_METHOD put_AreHostObjectsAllowed(BOOL) STANDIN_SLOT;            // 16
    STANDIN_METHOD get_IsZoomControlEnabled(BOOL*) STANDIN_SLOT;            // 17
    STANDIN_METHOD put_IsZoomControlEnabled(BOOL) STANDIN_SLOT;             // 18
    STANDIN_METHOD get_IsBuiltInErrorPageEnabled(BOOL*) STANDIN_SLOT;       // 19
    STANDIN_METHOD put_IsBuiltInErrorPageEnabled(BOOL) STANDIN_SLOT;        // 20
};
struct ICoreWebView2Settings2 : ICoreWebView2Settings {
    STANDIN_METHOD get_UserAgent(LPWSTR*) STANDIN_SLOT;  // 21
    // The new string is lent for the call, so an override that keeps it has to copy it; the getter
    // before it hands out memory that the host frees.
    STANDIN_METHOD put_UserAgent(LPCWSTR) STANDIN_SLOT;  // 22
};
struct ICoreWebView2Settings3 : ICoreWebView2Settings2 {
    STANDIN_METHOD get_AreBrowserAcceleratorKeysEnabled(BOOL*) STANDIN_SLOT;  // 23
    STANDIN_METHOD put_AreBrowserAcceleratorKeysEnabled(BOOL) STANDIN_SLOT;   // 24
};
// Adds two pairs at once, which moves the following version's start to 29 and not 27.
struct ICoreWebView2Settings4 : ICoreWebView2Settings3 {
    STANDIN_METHOD get_IsPasswordAutosaveEnabled(BOOL*) STANDIN_SLOT;  // 25
    STANDIN_METHOD put_IsPasswordAutosaveEnabled(BOOL) STANDIN_SLOT;   // 26
    STANDIN_METHOD get_IsGeneralAutofillEnabled(BOOL*) STANDIN_SLOT;   // 27
    STANDIN_METHOD put_IsGeneralAutofillEnabled(BOOL) STANDIN_SLOT;    // 28
};
struct ICoreWebView2Settings5 : ICoreWebView2Settings4 {
    STANDIN_METHOD get_IsPinchZoomEnabled(BOOL*) STANDIN_SLOT;  // 29
    STANDIN_METHOD put_IsPinchZoomEnabled(BOOL) STANDIN_SLOT;   // 30
};
struct ICoreWebView2Settings6 : ICoreWebView2Settings5 {
    STANDIN_METHOD get_IsSwipeNavigationEnabled(BOOL*) STANDIN_SLOT;  // 31
    STANDIN_METHOD put_IsSwipeNavigationEnabled(BOOL) STANDIN_SLOT;   // 32
};
struct ICoreWebView2Settings7 : ICoreWebView2Settings6 {
    // A set of flags in 4 bytes, unlike the BOOL settings around it, so several values can be
    // combined in one number.
    STANDIN_METHOD get_HiddenPdfToolbarItems(INT32*) STANDIN_SLOT;  // 33
    STANDIN_METHOD put_HiddenPdfToolbarItems(INT32) STANDIN_SLOT;   // 34
};
struct ICoreWebView2Settings8 : ICoreWebView2Settings7 {
    STANDIN_METHOD get_IsReputationCheckingRequired(BOOL*) STANDIN_SLOT;  // 35
    STANDIN_METHOD put_IsReputationCheckingRequired(BOOL) STANDIN_SLOT;   // 36
};
// Eighteen pairs in all lead to the last slot, 3 + 2 * 18 - 1 = 38. An object that derives from
// this version has all the older slots in place, those it does not override answering E_NOTIMPL.
struct ICoreWebView2Settings9 : ICoreWebView2Settings8 {
    STANDIN_METHOD get_IsNonClientRegionSupportEnabled(BOOL*) STANDIN_SLOT;  // 37
    STANDIN_METHOD put_IsNonClientRegionSupportEnabled(BOOL) STANDIN_SLOT;   // 38
};

#undef STANDIN_METHOD
#undef STANDIN_SLOT
