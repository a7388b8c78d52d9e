// Runs work on the thread that created the environment, through that thread's message queue: the way
// WebView2 delivers every completion and event. Other threads may post; only the owner thread runs.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <mutex>

namespace standin {

class Dispatcher {
public:
    Dispatcher();  // on the owner thread: creates the message-only window
    ~Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    bool valid() const { return window_ != nullptr; }
    // Any thread. Never runs `work` inside this call.
    void post(std::function<void()> work);
    // Owner thread: runs `work` after about `milliseconds`.
    void post_after(unsigned milliseconds, std::function<void()> work);

private:
    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    // Runs queued work one item at a time: an item may destroy this dispatcher.
    static void drain(HWND window);

    HWND window_ = nullptr;
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    std::map<UINT_PTR, std::function<void()>> timers_;
    UINT_PTR nextTimer_ = 1;
};

}  // namespace standin
