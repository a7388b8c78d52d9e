// The web view's settings: kept, read back, and recorded in the log on every put.
#pragma once

#include "com.h"
#include "ids.h"

#include <string>

namespace standin {

// One object serves all versions of the settings interface by implementing the newest one. The
// BOOL properties are generated by a macro and share two private helpers, while the user agent and
// the PDF toolbar items are written by hand. Values live only in this object and start from the
// initializers given here.
class Settings final : public ComObject<ICoreWebView2Settings9> {
public:
    Settings();
    bool web_messages_enabled() const { return IsWebMessageEnabled_; }

// Makes a getter, a setter and the backing field for one property. The name is used three ways:
// IsScriptEnabled gives get_IsScriptEnabled and put_IsScriptEnabled, the field IsScriptEnabled_,
// and the log key "IsScriptEnabled". Renaming an entry therefore changes the log a test reads, and
// the name must match the interface or override fails to compile.
#define STANDIN_BOOL_SETTING(Name, initial)                      \
    HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override { \
        trace_slot(__PRETTY_FUNCTION__);                         \
        return get(Name##_, value);                              \
    }                                                            \
    HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {  \
        trace_slot(__PRETTY_FUNCTION__);                         \
        return put(#Name, Name##_, value);                       \
    }                                                            \
    bool Name##_ = initial;

    STANDIN_BOOL_SETTING(IsScriptEnabled, true)
    STANDIN_BOOL_SETTING(IsWebMessageEnabled, true)
    STANDIN_BOOL_SETTING(AreDefaultScriptDialogsEnabled, true)
    STANDIN_BOOL_SETTING(IsStatusBarEnabled, true)
    STANDIN_BOOL_SETTING(AreDevToolsEnabled, true)
    STANDIN_BOOL_SETTING(AreDefaultContextMenusEnabled, true)
    STANDIN_BOOL_SETTING(AreHostObjectsAllowed, true)
    STANDIN_BOOL_SETTING(IsZoomControlEnabled, true)
    STANDIN_BOOL_SETTING(IsBuiltInErrorPageEnabled, true)
    STANDIN_BOOL_SETTING(AreBrowserAcceleratorKeysEnabled, true)
    STANDIN_BOOL_SETTING(IsPasswordAutosaveEnabled, false)
    STANDIN_BOOL_SETTING(IsGeneralAutofillEnabled, true)
    STANDIN_BOOL_SETTING(IsPinchZoomEnabled, true)
    STANDIN_BOOL_SETTING(IsSwipeNavigationEnabled, true)
    STANDIN_BOOL_SETTING(IsReputationCheckingRequired, true)
    STANDIN_BOOL_SETTING(IsNonClientRegionSupportEnabled, false)
#undef STANDIN_BOOL_SETTING

    HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) override {
        return hand_out(userAgent_, value);
    }
    HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_HiddenPdfToolbarItems(INT32* value) override;
    HRESULT STDMETHODCALLTYPE put_HiddenPdfToolbarItems(INT32 value) override;

private:
    static HRESULT get(bool field, BOOL* value);
    static HRESULT put(const char* name, bool& field, BOOL value);

    // Empty until the host sets it; no browser default is filled in here.
    std::wstring userAgent_;
    INT32 hiddenPdfToolbarItems_ = 0;
};

}  // namespace standin
