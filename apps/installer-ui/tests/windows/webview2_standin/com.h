// Reference counting for the runtime's objects, a smart pointer, and the count of objects still alive.
#pragma once

#include "abi.h"

#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <utility>

namespace standin {

// Objects of this runtime that exist right now; written to the log when the DLL is unloaded.
long live_objects();
void count_object(long change);

// With HARROW_STANDIN_TRACE set, writes each implemented slot to stderr the first time the host calls
// it: the record of what a run exercised.
void trace_slot(const char* slot);
void trace_query(REFIID iid, bool answered);

// An IID from its registry form "{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}".
consteval IID iid(const char (&text)[39]) {
    const auto hex = [&](int from, int digits) {
        unsigned long long value = 0;
        for (int i = 0; i < digits; ++i) {
            const char c = text[from + i];
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c - 'a' + 10;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        return value;
    };
    IID id{};
    id.Data1 = static_cast<unsigned long>(hex(1, 8));
    id.Data2 = static_cast<unsigned short>(hex(10, 4));
    id.Data3 = static_cast<unsigned short>(hex(15, 4));
    id.Data4[0] = static_cast<unsigned char>(hex(20, 2));
    id.Data4[1] = static_cast<unsigned char>(hex(22, 2));
    for (int i = 0; i < 6; ++i) {
        id.Data4[2 + i] = static_cast<unsigned char>(hex(25 + 2 * i, 2));
    }
    return id;
}

// An owning interface pointer.
template <class T>
class ComRef {
public:
    ComRef() = default;
    ComRef(std::nullptr_t) {}
    static ComRef copy(T* p) {
        if (p) p->AddRef();
        return ComRef(p);
    }
    static ComRef adopt(T* p) { return ComRef(p); }
    ComRef(const ComRef& other) : p_(other.p_) {
        if (p_) p_->AddRef();
    }
    ComRef(ComRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComRef& operator=(ComRef other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~ComRef() {
        if (p_) p_->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Hands a new reference to an out parameter.
    T* detach_copy() const {
        if (p_) p_->AddRef();
        return p_;
    }

private:
    explicit ComRef(T* p) : p_(p) {}
    T* p_ = nullptr;
};

// A pointer that does not keep its object alive: pending work holds these, so that work left in the
// queue when the program exits does not count as an object the program forgot to release.
template <class T>
class WeakRef {
public:
    WeakRef() = default;
    WeakRef(T* p, std::weak_ptr<void> alive) : p_(p), alive_(std::move(alive)) {}
    // Only on the thread that owns the objects.
    ComRef<T> lock() const { return alive_.expired() ? ComRef<T>() : ComRef<T>::copy(p_); }

private:
    T* p_ = nullptr;
    std::weak_ptr<void> alive_;
};

// The IUnknown part of one runtime object that implements `Interface` (and its bases). QueryInterface
// answers exactly the IIDs the object names.
template <class Interface>
class ComObject : public Interface {
public:
    explicit ComObject(std::span<const IID* const> iids) : iids_(iids) { count_object(+1); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;
    virtual ~ComObject() { count_object(-1); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        static constexpr IID unknown = iid("{00000000-0000-0000-C000-000000000046}");
        bool known = IsEqualIID(riid, unknown);
        for (const IID* id : iids_) {
            known = known || IsEqualIID(riid, *id);
        }
        trace_query(riid, known);
        if (!known) return E_NOINTERFACE;
        AddRef();
        *out = static_cast<Interface*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // A pointer to this object that pending work may hold without keeping it alive.
    template <class Self>
    WeakRef<Self> weak_self(Self* self) const {
        return WeakRef<Self>(self, alive_);
    }

private:
    std::span<const IID* const> iids_;
    std::atomic<ULONG> refs_{1};
    std::shared_ptr<void> alive_ = std::make_shared<char>();
};

// A copy of `text` the caller frees with CoTaskMemFree.
LPWSTR task_string(std::wstring_view text);
HRESULT hand_out(std::wstring_view text, LPWSTR* out);

}  // namespace standin
