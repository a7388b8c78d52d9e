/*
 * Implements the shared parts of the settings object. Getters check the output pointer and copy
 * out the stored value; setters store the value first and then log it, so a test can see what the
 * host asked for.
 */
#include "settings.h"

#include "run_log.h"

#include "common/utf.h"

namespace standin {
namespace {

// One object answers for every version, since each newer settings interface extends the one
// before.
constexpr const IID* settings_iids[] = {&ids::settings,  &ids::settings2, &ids::settings3,
                                        &ids::settings4, &ids::settings5, &ids::settings6,
                                        &ids::settings7, &ids::settings8, &ids::settings9};

}  // namespace

Settings::Settings() : ComObject(settings_iids) {}

HRESULT Settings::get(bool field, BOOL* value) {
    if (value == nullptr) return E_POINTER;
    *value = field ? TRUE : FALSE;
    return S_OK;
}

// Any nonzero BOOL counts as true, so a value of 2 is stored and logged as true.
HRESULT Settings::put(const char* name, bool& field, BOOL value) {
    field = value != FALSE;
    write_log({{"what", "settings"}, {name, field}});
    return S_OK;
}

HRESULT Settings::put_UserAgent(LPCWSTR value) {
    trace_slot(__PRETTY_FUNCTION__);
    if (value == nullptr) return E_INVALIDARG;
    userAgent_ = value;
    write_log({{"what", "settings"}, {"UserAgent", harrow::wide_to_utf8(userAgent_)}});
    return S_OK;
}

HRESULT Settings::get_HiddenPdfToolbarItems(INT32* value) {
    trace_slot(__PRETTY_FUNCTION__);
    if (value == nullptr) return E_POINTER;
    *value = hiddenPdfToolbarItems_;
    return S_OK;
}

HRESULT Settings::put_HiddenPdfToolbarItems(INT32 value) {
    trace_slot(__PRETTY_FUNCTION__);
    hiddenPdfToolbarItems_ = value;
    write_log({{"what", "settings"}, {"HiddenPdfToolbarItems", value}});
    return S_OK;
}

}  // namespace standin
