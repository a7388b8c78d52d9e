// The host's handlers for one event, each kept (AddRef'd) until removed or until the web view closes.
#pragma once

#include "com.h"

#include <algorithm>
#include <vector>

namespace standin {

template <class Handler>
class HandlerList {
public:
    HRESULT add(Handler* handler, EventRegistrationToken* token) {
        if (handler == nullptr || token == nullptr) return E_INVALIDARG;
        token->value = next_++;
        entries_.push_back({token->value, ComRef<Handler>::copy(handler)});
        return S_OK;
    }
    HRESULT remove(EventRegistrationToken token) {
        std::erase_if(entries_, [&](const Entry& e) { return e.token == token.value; });
        return S_OK;
    }
    void clear() { entries_.clear(); }
    // A handler may add or remove handlers while it runs, so the list is copied first.
    template <class... Args>
    void invoke(Args... args) {
        auto entries = entries_;
        for (auto& entry : entries) {
            (void)entry.handler->Invoke(args...);
        }
    }

private:
    struct Entry {
        INT64 token;
        ComRef<Handler> handler;
    };
    std::vector<Entry> entries_;
    INT64 next_ = 1;
};

}  // namespace standin
