// The engine's worker threads on POSIX: the C++ standard library's threads.
#include <system_error>
#include <thread>

#include "engine/detached_thread.h"

namespace harrow {

Result<void> start_detached_thread(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
    } catch (const std::system_error& error) {
        return fail(error.what());
    }
    return {};
}

}  // namespace harrow
