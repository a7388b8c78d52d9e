// The controller: the web view's place in the host window (bounds, visibility, background, close).
#pragma once

#include "com.h"
#include "ids.h"
#include "web_view.h"

namespace standin {

// Holds the host-side state of one web view, with the view itself owned through a counted
// reference. The setters update the fields and pass on what the view needs, the getters read the
// fields back, and Close or the last Release shuts the view down, whichever comes first.
class Controller final : public ComObject<ICoreWebView2Controller4> {
public:
    Controller(ComRef<WebView> view, HWND parent);
    ~Controller() override;

    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* value) override;
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override;
    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* value) override;
    HRESULT STDMETHODCALLTYPE MoveFocus(INT32 reason) override;
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* value) override;
    HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND value) override;
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** value) override;
    HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) override;
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) override;
    HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL value) override;

private:
    // Must not be null: the methods and the destructor use it without a check.
    ComRef<WebView> view_;
    HWND parent_;
    bool visible_ = true;
    RECT bounds_{};
    COREWEBVIEW2_COLOR background_{255, 255, 255, 255};
    bool allowExternalDrop_ = true;
    // Set by Close and never cleared, so a closed controller cannot be opened again.
    bool closed_ = false;
};

}  // namespace standin
