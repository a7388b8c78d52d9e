// A mutex-guarded queue plus one posted message per batch (Win32: PostMessageW).
#include "windows/event_queue.h"

#include <utility>

namespace harrow {

EventQueue::EventQueue(HWND window, UINT wake_message) : window_(window), wake_message_(wake_message) {}

bool EventQueue::post(AppEvent event) {
    bool post_needed = false;
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return false;
        }
        events_.push_back(std::move(event));
        post_needed = !std::exchange(wake_pending_, true);
    }
    send_wake(post_needed);
    return true;
}

// Only one wake-up is ever in flight, so a burst of progress reports cannot fill the thread's
// message queue; the UI thread drains everything that has arrived when it wakes.
void EventQueue::send_wake(bool post_needed) {
    if (post_needed && !PostMessageW(window_, wake_message_, 0, 0)) {
        // The next post tries again; until then the events wait.
        std::lock_guard lock(mutex_);
        wake_pending_ = false;
    }
}

std::optional<AppEvent> EventQueue::take() {
    std::lock_guard lock(mutex_);
    if (events_.empty()) {
        wake_pending_ = false;
        return std::nullopt;
    }
    AppEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
}

void EventQueue::defer() {
    std::lock_guard lock(mutex_);
    wake_pending_ = false;
}

void EventQueue::wake() {
    bool post_needed = false;
    {
        std::lock_guard lock(mutex_);
        post_needed = !closed_ && !events_.empty() && !std::exchange(wake_pending_, true);
    }
    send_wake(post_needed);
}

void EventQueue::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    events_.clear();
}

}  // namespace harrow
