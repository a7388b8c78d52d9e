// The user-event queue of the GTK shell. Libraries: GLib (pkg-config glib-2.0, through gtk+-3.0).
#include "gtk/event_queue.h"

#include <glib.h>
#ifdef HARROW_TSAN
#include <sanitizer/tsan_interface.h>
#endif

#include <utility>

namespace harrow::gtk {

namespace {

// The idle source and its data reach the UI thread through GLib's own locks, which a
// ThreadSanitizer build does not watch (tsan_suppressions.cpp). These state the order GLib
// guarantees: what the posting thread did before adding the source comes before the UI thread
// uses the source's data.
void hand_over(void* data) {
#ifdef HARROW_TSAN
    __tsan_release(data);
#else
    (void)data;
#endif
}

void take_over(void* data) {
#ifdef HARROW_TSAN
    __tsan_acquire(data);
#else
    (void)data;
#endif
}

gboolean drain_source(gpointer data) {
    take_over(data);
    auto* queue = static_cast<std::shared_ptr<EventQueue>*>(data);
    (*queue)->drain();
    return G_SOURCE_REMOVE;
}

void release_source(gpointer data) {
    take_over(data);
    delete static_cast<std::shared_ptr<EventQueue>*>(data);
}

}  // namespace

bool EventQueue::post(AppEvent event) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (!open_) return false;
        queue_.push_back(std::move(event));
        wake = !drainScheduled_;
        drainScheduled_ = true;
    }
    // One idle source covers every event queued until it runs; g_idle_add is safe from any thread
    // and wakes the main context.
    if (wake) schedule_drain();
    return true;
}

void EventQueue::start(std::function<void(AppEvent)> handler) {
    handler_ = std::move(handler);
    {
        std::lock_guard lock(mutex_);
        drainScheduled_ = true;
    }
    schedule_drain();
}

void EventQueue::stop() {
    std::lock_guard lock(mutex_);
    open_ = false;
    queue_.clear();
}

void EventQueue::schedule_drain() {
    auto* self = new std::shared_ptr<EventQueue>(shared_from_this());
    hand_over(self);
    g_idle_add_full(G_PRIORITY_DEFAULT, drain_source, self, release_source);
}

void EventQueue::drain() {
    {
        std::lock_guard lock(mutex_);
        drainScheduled_ = false;
    }
    // A nested loop (the folder picker) runs inside the handler: the outer drain below picks up
    // whatever arrived meanwhile once the handler returns.
    if (dispatching_ || !handler_) return;
    dispatching_ = true;
    for (;;) {
        AppEvent event;
        {
            std::lock_guard lock(mutex_);
            if (!open_ || queue_.empty()) break;
            event = std::move(queue_.front());
            queue_.pop_front();
        }
        handler_(std::move(event));
    }
    dispatching_ = false;
}

}  // namespace harrow::gtk
