/*
 * Runs queued functions from the window procedure of a message-only window, so they execute on the
 * thread that built the dispatcher and only while that thread pumps messages. Posted work waits in
 * a mutex-guarded queue; delayed work waits in a timer map that has no lock and so belongs to the
 * owner thread. The window's user data points back to the dispatcher and is cleared on
 * destruction, which tells running code that the object is gone.
 */
#include "dispatcher.h"

namespace standin {
namespace {

constexpr UINT work_message = WM_APP + 0x57;
constexpr wchar_t class_name[] = L"HarrowWebView2StandinDispatcher";

// Looks the module up by an address inside it, because in a DLL the executable's handle would be
// the wrong one. The reference count is left alone, so there is nothing to free.
HINSTANCE this_module() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&this_module), &module);
    return module;
}

}  // namespace

Dispatcher::Dispatcher() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &Dispatcher::window_procedure;
    window_class.hInstance = this_module();
    window_class.lpszClassName = class_name;
    RegisterClassExW(&window_class);  // fails harmlessly when already registered
    window_ = CreateWindowExW(0, class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, this_module(), nullptr);
    if (window_ != nullptr) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
}

Dispatcher::~Dispatcher() {
    if (window_ != nullptr) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

void Dispatcher::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    // One message goes out per item, but drain empties the queue: after three quick posts the
    // first message runs all three and the other two find nothing.
    PostMessageW(window_, work_message, 0, 0);
}

void Dispatcher::post_after(unsigned milliseconds, std::function<void()> work) {
    const UINT_PTR id = nextTimer_++;
    timers_.emplace(id, std::move(work));
    SetTimer(window_, id, milliseconds, nullptr);
}

void Dispatcher::drain(HWND window) {
    for (;;) {
        // Read afresh on each pass, since the item just run may have destroyed the dispatcher.
        auto* self = reinterpret_cast<Dispatcher*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self == nullptr) {
            return;
        }
        std::function<void()> work;
        {
            std::lock_guard lock(self->mutex_);
            if (self->queue_.empty()) {
                return;
            }
            work = std::move(self->queue_.front());
            self->queue_.pop_front();
        }
        // Runs with the lock released, so the item can call post itself; this same loop then picks
        // up what it added.
        work();
    }
}

LRESULT CALLBACK Dispatcher::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == work_message) {
        drain(window);
        return 0;
    }
    if (message == WM_TIMER) {
        // Win32 timers repeat until killed, and this work is due once.
        KillTimer(window, wparam);
        auto* self = reinterpret_cast<Dispatcher*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self != nullptr) {
            auto found = self->timers_.find(wparam);
            if (found != self->timers_.end()) {
                // Moved out and erased first, so the work may add timers or destroy the dispatcher
                // while it runs.
                auto work = std::move(found->second);
                self->timers_.erase(found);
                work();
            }
        }
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace standin
