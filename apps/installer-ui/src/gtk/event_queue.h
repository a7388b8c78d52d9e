#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "host/shell.h"

namespace harrow::gtk {

// The loop's user-event queue: any thread posts, the GLib main context delivers on the UI thread,
// first in, first out. A posted event never runs inside the call that posted it, so a page command
// always takes effect on a later turn of the loop.
class EventQueue final : public EventSender, public std::enable_shared_from_this<EventQueue> {
public:
    bool post(AppEvent event) override;

    // UI thread. Starts delivering to the handler, the events posted before this call included.
    void start(std::function<void(AppEvent)> handler);
    // UI thread. Ends delivery after the event being handled; later posts fail and what is still
    // queued is dropped.
    void stop();
    // UI thread. True while the handler runs: a modal dialog inside it spins a nested loop, and
    // whatever that loop would deliver must wait for the outer event to finish.
    bool dispatching() const { return dispatching_; }
    // UI thread, from the idle source: hands every queued event to the handler.
    void drain();

private:
    void schedule_drain();

    std::mutex mutex_;
    std::deque<AppEvent> queue_;
    bool open_ = true;
    bool drainScheduled_ = false;

    // UI thread only.
    std::function<void(AppEvent)> handler_;
    bool dispatching_ = false;
};

}  // namespace harrow::gtk
