/*
 * Implements the controller the host uses to place, show, colour and close its web view. Calls
 * that change state first ask the view whether it is usable and pass its failure back with nothing
 * stored or logged. Accepted bounds and backgrounds are stored, written to the run log, then
 * forwarded to the view. The plain getters answer from the stored fields and do not ask the view,
 * so they still answer after Close.
 */
#include "controller.h"

#include "run_log.h"

namespace standin {
namespace {

// ComObject keeps only a span over this array, so it must outlive every controller, as static
// storage does.
constexpr const IID* controller_iids[] = {&ids::controller, &ids::controller2, &ids::controller3, &ids::controller4};

}  // namespace

Controller::Controller(ComRef<WebView> view, HWND parent)
    : ComObject(controller_iids), view_(std::move(view)), parent_(parent) {}

Controller::~Controller() {
    // The last reference closes the web view, as Close would (without the log line for Close).
    if (!closed_) view_->close();
}

HRESULT Controller::get_IsVisible(BOOL* value) {
    trace_slot(__PRETTY_FUNCTION__);
    if (value == nullptr) return E_POINTER;
    *value = visible_ ? TRUE : FALSE;
    return S_OK;
}

HRESULT Controller::put_IsVisible(BOOL value) {
    trace_slot(__PRETTY_FUNCTION__);
    if (HRESULT state = view_->usable(); FAILED(state)) return state;
    // Every nonzero BOOL is stored as true, so the getter gives back exactly TRUE or FALSE.
    visible_ = value != FALSE;
    write_log({{"what", "visible"}, {"value", visible_}});
    return S_OK;
}

HRESULT Controller::get_Bounds(RECT* value) {
    trace_slot(__PRETTY_FUNCTION__);
    if (value == nullptr) return E_POINTER;
    *value = bounds_;
    return S_OK;
}

HRESULT Controller::put_Bounds(RECT value) {
    trace_slot(__PRETTY_FUNCTION__);
    if (HRESULT state = view_->usable(); FAILED(state)) return state;
    bounds_ = value;
    write_log({{"what", "bounds"},
               {"left", value.left},
               {"top", value.top},
               {"right", value.right},
               {"bottom", value.bottom}});
    // The view gets only the size, not the position: left 10, top 20, right 810, bottom 620 gives
    // 800 by 600.
    view_->set_viewport(value.right - value.left, value.bottom - value.top);
    return S_OK;
}

// The factor is the constant 1.0; no field stands behind it.
HRESULT Controller::get_ZoomFactor(double* value) {
    trace_slot(__PRETTY_FUNCTION__);
    if (value == nullptr) return E_POINTER;
    *value = 1.0;
    return S_OK;
}

HRESULT Controller::MoveFocus(INT32 reason) {
    trace_slot(__PRETTY_FUNCTION__);
    if (HRESULT state = view_->usable(); FAILED(state)) return state;
    // Only the range is checked, and no focus moves here: 2 succeeds, while 3 or -1 gives
    // E_INVALIDARG.
    return reason >= 0 && reason <= 2 ? S_OK : E_INVALIDARG;
}

HRESULT Controller::get_ParentWindow(HWND* value) {
    trace_slot(__PRETTY_FUNCTION__);
    if (value == nullptr) return E_POINTER;
    *value = parent_;
    return S_OK;
}

HRESULT Controller::put_ParentWindow(HWND value) {
    trace_slot(__PRETTY_FUNCTION__);
    if (HRESULT state = view_->usable(); FAILED(state)) return state;
    // Only the stored handle changes; the view is not told and nothing is logged.
    parent_ = value;
    return S_OK;
}

HRESULT Controller::NotifyParentWindowPositionChanged() {
    trace_slot(__PRETTY_FUNCTION__);
    if (HRESULT state = view_->usable(); FAILED(state)) return state;
    write_log({{"what", "notifyParentWindowPositionChanged"}});
    return S_OK;
}

HRESULT Controller::Close() {
    trace_slot(__PRETTY_FUNCTION__);
    // A repeated Close succeeds but does not log or close the view again.
    if (closed_) return S_OK;
    // Set before the view closes, so a Close that arrives during that call returns at the test
    // above, and the destructor later skips its own close.
    closed_ = true;
    write_log({{"what", "close"}});
    view_->close();
    return S_OK;
}

HRESULT Controller::get_CoreWebView2(ICoreWebView2** value) {
    trace_slot(__PRETTY_FUNCTION__);
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    // The out pointer is already null here, so a caller that ignores the error does not hold a
    // stale one. Otherwise the caller receives its own reference and must release it.
    if (closed_) return dead_browser;
    *value = view_.detach_copy();
    return S_OK;
}

HRESULT Controller::get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) {
    trace_slot(__PRETTY_FUNCTION__);
    if (value == nullptr) return E_POINTER;
    *value = background_;
    return S_OK;
}

HRESULT Controller::put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) {
    trace_slot(__PRETTY_FUNCTION__);
    if (HRESULT state = view_->usable(); FAILED(state)) return state;
    // WebView2 takes only opaque or fully transparent backgrounds.
    if (value.A != 0 && value.A != 255) return E_INVALIDARG;
    // A refused colour, such as one with A = 128, has returned by now, leaving the stored value,
    // the log and the view unchanged.
    background_ = value;
    write_log({{"what", "background"}, {"r", value.R}, {"g", value.G}, {"b", value.B}, {"a", value.A}});
    view_->set_background(value);
    return S_OK;
}

HRESULT Controller::get_AllowExternalDrop(BOOL* value) {
    trace_slot(__PRETTY_FUNCTION__);
    if (value == nullptr) return E_POINTER;
    *value = allowExternalDrop_ ? TRUE : FALSE;
    return S_OK;
}

HRESULT Controller::put_AllowExternalDrop(BOOL value) {
    trace_slot(__PRETTY_FUNCTION__);
    if (HRESULT state = view_->usable(); FAILED(state)) return state;
    allowExternalDrop_ = value != FALSE;
    write_log({{"what", "allowExternalDrop"}, {"value", allowExternalDrop_}});
    return S_OK;
}

}  // namespace standin
