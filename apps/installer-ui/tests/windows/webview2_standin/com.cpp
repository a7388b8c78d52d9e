/*
 * Keeps the bookkeeping shared by the runtime's COM objects: the live-object count, the one-time
 * stderr reports of slots and interface queries, and strings allocated for the caller. Each report
 * keeps a mutex and a set of names already printed, so calls from several threads give one line
 * per name.
 */
#include "com.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

namespace standin {
namespace {

// Process-wide by nature: the count is read when the DLL goes away, after every object's owner is gone.
std::atomic<long> live{0};

}  // namespace

long live_objects() {
    return live.load();
}
void count_object(long change) {
    live += change;
}

// The slot is reported once per process, but E_NOTIMPL comes back on every call.
HRESULT unimplemented(const char* slot) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard lock(mutex);
    if (reported.insert(slot).second) {
        std::fprintf(stderr, "webview2 stand-in: unimplemented slot called: %s\n", slot);
        std::fflush(stderr);
    }
    return E_NOTIMPL;
}

void trace_slot(const char* slot) {
    // With no buffer the call returns the size needed, terminator included, so even a variable set
    // to nothing counts as set. It is read once, so later changes have no effect.
    static const bool tracing = GetEnvironmentVariableW(L"HARROW_STANDIN_TRACE", nullptr, 0) > 0;
    if (!tracing) return;
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard lock(mutex);
    if (reported.insert(slot).second) {
        std::fprintf(stderr, "webview2 stand-in: slot used: %s\n", slot);
        std::fflush(stderr);
    }
}

void trace_query(REFIID iid, bool answered) {
    char text[96];
    std::snprintf(text, sizeof text, "QueryInterface {%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X} %s",
                  static_cast<unsigned long>(iid.Data1), iid.Data2, iid.Data3, iid.Data4[0], iid.Data4[1], iid.Data4[2],
                  iid.Data4[3], iid.Data4[4], iid.Data4[5], iid.Data4[6], iid.Data4[7],
                  answered ? "answered" : "refused");
    // The whole text serves as the slot name, giving one line per IID and outcome.
    trace_slot(text);
}

LPWSTR task_string(std::wstring_view text) {
    // The extra element holds the terminator, so empty text still gives a valid string.
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy != nullptr) {
        std::memcpy(copy, text.data(), text.size() * sizeof(wchar_t));
        copy[text.size()] = L'\0';
    }
    return copy;
}

HRESULT hand_out(std::wstring_view text, LPWSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = task_string(text);
    return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

}  // namespace standin
