// The web view's runtime-free rules (no libraries beyond the C++ standard library).
#include "windows/web_view_rules.h"

#include <cstdint>

namespace harrow {

bool NavigationFilter::allow(std::wstring_view uri) {
    if (!armed_) {
        return false;
    }
    if (!document_uri_) {
        document_uri_ = std::wstring(uri);
        return true;
    }
    return uri == *document_uri_;
}

DWORD step_timeout_ms(const wchar_t* value) {
    if (value == nullptr || *value == L'\0') {
        return default_step_timeout_ms;
    }
    std::uint64_t number = 0;
    for (const wchar_t* c = value; *c != L'\0'; ++c) {
        if (*c < L'0' || *c > L'9') {
            return default_step_timeout_ms;
        }
        number = number * 10 + static_cast<std::uint64_t>(*c - L'0');
        // INFINITE (0xFFFFFFFF) is no time-out at all; a test never wants that.
        if (number >= INFINITE) {
            return default_step_timeout_ms;
        }
    }
    return number == 0 ? default_step_timeout_ms : static_cast<DWORD>(number);
}

}  // namespace harrow
