// The argument objects handed to the host's event handlers. None offers a deferral: the host answers
// inside its handler.
#pragma once

#include "com.h"
#include "ids.h"

#include <optional>
#include <string>

namespace standin {

// Describes a navigation about to begin and carries the host's veto back. The code that raises the
// event has to keep its own reference while handlers run if it wants to ask cancelled afterwards.
class NavigationStartingArgs final : public ComObject<ICoreWebView2NavigationStartingEventArgs> {
public:
    NavigationStartingArgs(std::wstring uri, UINT64 id, bool userInitiated);
    // For the raising side; false unless a handler set Cancel and no later one cleared it.
    bool cancelled() const { return cancel_; }

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        trace_slot(__PRETTY_FUNCTION__);
        return hand_out(uri_, uri);
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override;

private:
    std::wstring uri_;
    // Also present in NavigationCompletedArgs, which lets a host pair the two events when both are
    // built with the same id.
    UINT64 id_;
    bool userInitiated_;
    bool cancel_ = false;
};

// Reports how a navigation ended. It has no setters, so every handler that receives the object
// reads the same values.
class NavigationCompletedArgs final : public ComObject<ICoreWebView2NavigationCompletedEventArgs> {
public:
    NavigationCompletedArgs(bool success, INT32 status, UINT64 id);
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(INT32* value) override;
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override;

private:
    bool success_;
    INT32 status_;
    UINT64 id_;
};

// Holds one message from the page in two forms. The JSON form is present for every message, the
// text form only for strings: a posted hi has the JSON "hi" with its quotes and the text hi
// without them.
class WebMessageArgs final : public ComObject<ICoreWebView2WebMessageReceivedEventArgs> {
public:
    // `json` is the message as the page serialised it; `text` is set when that was a string.
    WebMessageArgs(std::wstring source, std::wstring json, std::optional<std::wstring> text);
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override {
        trace_slot(__PRETTY_FUNCTION__);
        return hand_out(source_, value);
    }
    // Works for any kind of message, so it is the getter to use when TryGetWebMessageAsString
    // refuses.
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override {
        trace_slot(__PRETTY_FUNCTION__);
        return hand_out(json_, value);
    }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override;

private:
    std::wstring source_;
    std::wstring json_;
    // Empty means the message was not a string, which differs from a string of length zero.
    std::optional<std::wstring> text_;
};

// Describes a page's request to open a window and carries back whether the host dealt with it
// itself.
class NewWindowArgs final : public ComObject<ICoreWebView2NewWindowRequestedEventArgs> {
public:
    NewWindowArgs(std::wstring uri, bool userInitiated);
    // Stays false when no handler calls put_Handled, so the raising side can tell an ignored
    // request from a handled one.
    bool handled() const { return handled_; }
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override {
        trace_slot(__PRETTY_FUNCTION__);
        return hand_out(uri_, value);
    }
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** value) override;
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;

private:
    std::wstring uri_;
    bool userInitiated_;
    bool handled_ = false;
};

// Tells the host which kind of process failure occurred; the kind is fixed at construction.
class ProcessFailedArgs final : public ComObject<ICoreWebView2ProcessFailedEventArgs> {
public:
    explicit ProcessFailedArgs(INT32 kind);
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(INT32* value) override;

private:
    INT32 kind_;
};

// Tells the host that the browser has ended. Environment::raise_exited builds it for both normal
// and failed exits and fills the process id with that of the current process, since Chromium
// itself is shared and may still be running.
class BrowserExitedArgs final : public ComObject<ICoreWebView2BrowserProcessExitedEventArgs> {
public:
    BrowserExitedArgs(INT32 kind, UINT32 processId);
    HRESULT STDMETHODCALLTYPE get_BrowserProcessExitKind(INT32* value) override;
    HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) override;

private:
    INT32 kind_;
    UINT32 processId_;
};

}  // namespace standin
