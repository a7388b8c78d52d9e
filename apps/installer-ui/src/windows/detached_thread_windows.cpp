// The engine's worker threads on Windows: kernel32's CreateThread.
//
// A detached std::thread of the mingw runtime (winpthreads) was seen never to run its body when
// threads were started one after another on a busy machine (under Wine: about one start in a
// thousand with four busy loops beside it; threads that are joined, and the system's own threads,
// never did). The run would then never end and the page would wait on "installing" for ever, so
// the engine's runs start on the system's threads, which need no bookkeeping to be let go.
#include <windows.h>

#include <memory>
#include <string>
#include <system_error>

#include "engine/detached_thread.h"

namespace harrow {
namespace {

DWORD WINAPI run_body(void* raw) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
    (*body)();
    return 0;
}

}  // namespace

Result<void> start_detached_thread(std::function<void()> body) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    HANDLE thread = CreateThread(nullptr, 0, run_body, owned.get(), 0, nullptr);
    if (thread == nullptr) {
        DWORD code = GetLastError();
        return fail(std::system_category().message(static_cast<int>(code)) + " (os error " +
                    std::to_string(static_cast<std::int32_t>(code)) + ")");
    }
    // The thread owns the body from here on.
    owned.release();
    CloseHandle(thread);
    return {};
}

}  // namespace harrow
