#include <atomic>

#include "engine/system.h"

namespace harrow {

std::uint64_t current_thread_number() {
    // The program's one piece of global mutable state: the next number to hand out.
    static std::atomic<std::uint64_t> next{1};
    thread_local const std::uint64_t mine = next.fetch_add(1, std::memory_order_relaxed);
    return mine;
}

}  // namespace harrow
