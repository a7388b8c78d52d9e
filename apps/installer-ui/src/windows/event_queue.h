#pragma once

// The loop's user events (Win32: a posted window message wakes the UI thread). Any thread posts;
// the UI thread takes the events out in the order they were posted.

#include <windows.h>

#include <deque>
#include <mutex>
#include <optional>

#include "host/shell.h"

namespace harrow {

class EventQueue final : public EventSender {
public:
    // `wake_message` is posted to `window` whenever events wait and no wake-up is on its way.
    EventQueue(HWND window, UINT wake_message);

    bool post(AppEvent event) override;  // false once closed

    // UI thread. The next event, or nothing when the queue is empty.
    std::optional<AppEvent> take();
    // UI thread, when a wake-up arrives at a moment events must not be handled (a modal dialog is
    // open, or the loop does not run yet): they stay queued until wake() is called.
    void defer();
    // UI thread: posts a wake-up if events are waiting.
    void wake();
    // No event is accepted from here on; the ones still queued are dropped.
    void close();

private:
    void send_wake(bool post_needed);

    HWND window_;
    UINT wake_message_;
    std::mutex mutex_;
    std::deque<AppEvent> events_;
    bool wake_pending_ = false;
    bool closed_ = false;
};

}  // namespace harrow
