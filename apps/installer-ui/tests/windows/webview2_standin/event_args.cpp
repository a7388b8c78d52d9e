/*
 * Implements the objects that carry event details to the host. Each constructor stores the values,
 * and the COM getters copy them out through the caller's pointer, mostly by way of put_out. Only
 * Cancel and Handled can be set by the host; the plain accessors cancelled and handled let the
 * code that raised the event read the answer.
 */
#include "event_args.h"

namespace standin {
namespace {

// Shared body of the simple getters: a null pointer gives E_POINTER and nothing is written.
// Callers name T where the two arguments differ in type, as with a BOOL pointer and a bool value,
// since T could not be deduced from both.
template <class T>
HRESULT put_out(T* out, T value) {
    if (out == nullptr) return E_POINTER;
    *out = value;
    return S_OK;
}

// One list per class below, passed to its ComObject base by the constructor.
constexpr const IID* navigation_starting_iids[] = {&ids::navigation_starting_args};
constexpr const IID* navigation_completed_iids[] = {&ids::navigation_completed_args};
constexpr const IID* web_message_iids[] = {&ids::web_message_args};
constexpr const IID* new_window_iids[] = {&ids::new_window_args};
constexpr const IID* process_failed_iids[] = {&ids::process_failed_args};
constexpr const IID* browser_exited_iids[] = {&ids::browser_exited_args};

}  // namespace

NavigationStartingArgs::NavigationStartingArgs(std::wstring uri, UINT64 id, bool userInitiated)
    : ComObject(navigation_starting_iids), uri_(std::move(uri)), id_(id), userInitiated_(userInitiated) {}
HRESULT NavigationStartingArgs::get_IsUserInitiated(BOOL* value) {
    trace_slot(__PRETTY_FUNCTION__);
    return put_out<BOOL>(value, userInitiated_);
}
HRESULT NavigationStartingArgs::get_IsRedirected(BOOL* value) {
    trace_slot(__PRETTY_FUNCTION__);
    // Constant, as no redirect state is stored in these arguments.
    return put_out<BOOL>(value, FALSE);
}
HRESULT NavigationStartingArgs::get_Cancel(BOOL* value) {
    trace_slot(__PRETTY_FUNCTION__);
    return put_out<BOOL>(value, cancel_);
}
HRESULT NavigationStartingArgs::put_Cancel(BOOL value) {
    trace_slot(__PRETTY_FUNCTION__);
    // Reduces whatever non-zero value the host passes to true, so after put_Cancel(5) get_Cancel
    // yields 1. The last call wins: a later put_Cancel(FALSE) withdraws the cancellation.
    cancel_ = value != FALSE;
    return S_OK;
}
HRESULT NavigationStartingArgs::get_NavigationId(UINT64* value) {
    trace_slot(__PRETTY_FUNCTION__);
    return put_out(value, id_);
}

// Success and status are stored as given, with no check that they agree; the caller must pass a
// matching pair.
NavigationCompletedArgs::NavigationCompletedArgs(bool success, INT32 status, UINT64 id)
    : ComObject(navigation_completed_iids), success_(success), status_(status), id_(id) {}
HRESULT NavigationCompletedArgs::get_IsSuccess(BOOL* value) {
    trace_slot(__PRETTY_FUNCTION__);
    return put_out<BOOL>(value, success_);
}
HRESULT NavigationCompletedArgs::get_WebErrorStatus(INT32* value) {
    trace_slot(__PRETTY_FUNCTION__);
    return put_out(value, status_);
}
HRESULT NavigationCompletedArgs::get_NavigationId(UINT64* value) {
    trace_slot(__PRETTY_FUNCTION__);
    return put_out(value, id_);
}

WebMessageArgs::WebMessageArgs(std::wstring source, std::wstring json, std::optional<std::wstring> text)
    : ComObject(web_message_iids), source_(std::move(source)), json_(std::move(json)), text_(std::move(text)) {}
HRESULT WebMessageArgs::TryGetWebMessageAsString(LPWSTR* value) {
    trace_slot(__PRETTY_FUNCTION__);
    // The out pointer is cleared before the text is looked at, so a refused message leaves the
    // host with null and not with a stale pointer.
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    // As WebView2: anything the page posted that is not a string is refused here.
    if (!text_) return E_INVALIDARG;
    // The test above asks whether there is text, not whether it has characters: a posted empty
    // string is handed out, while a posted number 5 is refused and can be read only as JSON.
    return hand_out(*text_, value);
}

NewWindowArgs::NewWindowArgs(std::wstring uri, bool userInitiated)
    : ComObject(new_window_iids), uri_(std::move(uri)), userInitiated_(userInitiated) {}
HRESULT NewWindowArgs::get_NewWindow(ICoreWebView2** value) {
    trace_slot(__PRETTY_FUNCTION__);
    // Succeeds with a null view, so the host must check the pointer and not just the result.
    return put_out<ICoreWebView2*>(value, nullptr);
}
HRESULT NewWindowArgs::put_Handled(BOOL value) {
    trace_slot(__PRETTY_FUNCTION__);
    // Same reduction to true or false as for Cancel, and again the last call wins.
    handled_ = value != FALSE;
    return S_OK;
}
HRESULT NewWindowArgs::get_Handled(BOOL* value) {
    trace_slot(__PRETTY_FUNCTION__);
    return put_out<BOOL>(value, handled_);
}
HRESULT NewWindowArgs::get_IsUserInitiated(BOOL* value) {
    trace_slot(__PRETTY_FUNCTION__);
    return put_out<BOOL>(value, FALSE);
}

// The kind is passed through unchanged, without a range check.
ProcessFailedArgs::ProcessFailedArgs(INT32 kind) : ComObject(process_failed_iids), kind_(kind) {}
HRESULT ProcessFailedArgs::get_ProcessFailedKind(INT32* value) {
    trace_slot(__PRETTY_FUNCTION__);
    return put_out(value, kind_);
}

// Both values come from the caller; nothing about a process is looked up here.
BrowserExitedArgs::BrowserExitedArgs(INT32 kind, UINT32 processId)
    : ComObject(browser_exited_iids), kind_(kind), processId_(processId) {}
HRESULT BrowserExitedArgs::get_BrowserProcessExitKind(INT32* value) {
    trace_slot(__PRETTY_FUNCTION__);
    return put_out(value, kind_);
}
HRESULT BrowserExitedArgs::get_BrowserProcessId(UINT32* value) {
    trace_slot(__PRETTY_FUNCTION__);
    return put_out(value, processId_);
}

}  // namespace standin
