#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "nsis_plugin.h"

namespace harrow::plugin {

// One call's view of the script: its stack, in UTF-8 on our side, and its error flag. A text that
// does not fit in an NSIS string is never cut: push() reports it and the caller refuses instead.
class ScriptStack {
public:
    ScriptStack(int stringSize, nsis::StackEntry** top, nsis::ExtraParameters* extra)
        : size_(stringSize), top_(top), extra_(extra) {}

    // The top entry, removed; nothing on an empty stack.
    std::optional<std::string> pop();
    // False when the text is longer than the script can hold (nothing is pushed then).
    [[nodiscard]] bool fits(std::string_view text) const;
    void push(std::string_view text);
    void set_error();
    int string_size() const { return size_; }

private:
    int size_;
    nsis::StackEntry** top_;
    nsis::ExtraParameters* extra_;
};

}  // namespace harrow::plugin
