#pragma once

// An owning COM interface pointer (Win32: unknwn.h). Releases once when it goes; attach() takes
// over a reference the callee already added (every `out I**` result), copy() adds one of its own
// (a pointer borrowed from an Invoke argument).

#include <unknwn.h>

#include <utility>

namespace harrow {

template <class T>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ComRef(ComRef&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ComRef& operator=(ComRef&& other) noexcept {
        if (this != &other) {
            reset();
            pointer_ = std::exchange(other.pointer_, nullptr);
        }
        return *this;
    }
    ~ComRef() { reset(); }

    static ComRef attach(T* owned) {
        ComRef ref;
        ref.pointer_ = owned;
        return ref;
    }
    static ComRef copy(T* borrowed) {
        if (borrowed != nullptr) {
            borrowed->AddRef();
        }
        return attach(borrowed);
    }

    void reset() {
        if (T* old = std::exchange(pointer_, nullptr)) {
            old->Release();
        }
    }
    // For an `out I**` argument: whatever was held is released first.
    T** put() {
        reset();
        return &pointer_;
    }
    T* get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

    // QueryInterface for another interface of the same object; empty when the object lacks it.
    template <class U>
    ComRef<U> query(const IID& iid) const {
        ComRef<U> result;
        if (pointer_ != nullptr) {
            void* raw = nullptr;
            if (SUCCEEDED(pointer_->QueryInterface(iid, &raw))) {
                result = ComRef<U>::attach(static_cast<U*>(raw));
            }
        }
        return result;
    }

private:
    T* pointer_ = nullptr;
};

}  // namespace harrow
