#pragma once

// Completion and event handlers for WebView2 as small COM objects with a real reference count
// (Win32: unknwn.h). The runtime keeps event handlers until they are removed or the controller
// closes, so a handler may outlive the call that registered it; its callback must only capture
// what lives at least as long.

#include <unknwn.h>

#include <atomic>
#include <utility>

#include "windows/webview2/com_ids.h"
#include "windows/webview2/com_ref.h"
#include "windows/webview2/webview2_abi.h"

namespace harrow {

template <class Interface, class Callback, class... Args>
class ComHandler final : public Interface {
public:
    explicit ComHandler(Callback callback) : callback_(std::move(callback)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(iid, com_ids::unknown) || IsEqualIID(iid, webview2::InterfaceId<Interface>::value)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    // No exception may cross back into the runtime.
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
        try {
            return callback_(args...);
        } catch (...) {
            return E_UNEXPECTED;
        }
    }

private:
    ~ComHandler() = default;

    std::atomic<ULONG> references_{1};
    Callback callback_;
};

// Makes handlers of one interface from any callable with its Invoke's arguments. The callable is
// kept as it is (no std::function), so each handler costs only its own code.
template <class Interface, class... Args>
struct HandlerMaker {
    template <class Callback>
    static ComRef<Interface> make(Callback callback) {
        return ComRef<Interface>::attach(new ComHandler<Interface, Callback, Args...>(std::move(callback)));
    }
};

namespace webview2 {
using EnvironmentCompleted =
    HandlerMaker<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>;
using ControllerCompleted =
    HandlerMaker<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>;
using ScriptAdded = HandlerMaker<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>;
using NavigationStarting = HandlerMaker<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                        ICoreWebView2NavigationStartingEventArgs*>;
using WebMessageReceived = HandlerMaker<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                        ICoreWebView2WebMessageReceivedEventArgs*>;
using NewWindowRequested = HandlerMaker<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                        ICoreWebView2NewWindowRequestedEventArgs*>;
using NavigationCompleted = HandlerMaker<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                                         ICoreWebView2NavigationCompletedEventArgs*>;
using ProcessFailed =
    HandlerMaker<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>;
using BrowserProcessExited = HandlerMaker<ICoreWebView2BrowserProcessExitedEventHandler, ICoreWebView2Environment*,
                                          ICoreWebView2BrowserProcessExitedEventArgs*>;
}  // namespace webview2

}  // namespace harrow
