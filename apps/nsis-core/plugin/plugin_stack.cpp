/*
 * Converts between the script's linked list of UTF-16 nodes and the exports' UTF-8 strings,
 * unlinking and freeing a node on pop and allocating one on push.
 */
#include "plugin_stack.h"

#include <cwchar>

#include "common/utf.h"

namespace harrow::plugin {

std::optional<std::string> ScriptStack::pop() {
    if (!top_ || !*top_) return std::nullopt;
    nsis::StackEntry* entry = *top_;
    // The bound stops the scan at size_ characters even when no terminator is found.
    std::wstring_view text(entry->text, wcsnlen(entry->text, static_cast<std::size_t>(size_)));
    std::string value = wide_to_utf8(text);
    *top_ = entry->next;
    GlobalFree(entry);
    return value;
}

bool ScriptStack::fits(std::string_view text) const {
    // Strictly less, since the terminator takes one place: with size_ 1024, 1023 UTF-16 units fit
    // and 1024 do not.
    return utf8_to_wide(text).size() < static_cast<std::size_t>(size_);
}

void ScriptStack::push(std::string_view text) {
    if (!top_) return;
    std::wstring wide = utf8_to_wide(text);
    // Longer text is cut silently, so callers that need it whole ask fits() first.
    const std::size_t keep = std::min(wide.size(), static_cast<std::size_t>(size_) - 1);
    auto* entry = static_cast<nsis::StackEntry*>(
        GlobalAlloc(GPTR, sizeof(nsis::StackEntry) + static_cast<std::size_t>(size_) * sizeof(wchar_t)));
    if (!entry) return;
    wmemcpy(entry->text, wide.data(), keep);
    entry->text[keep] = L'\0';
    entry->next = *top_;
    *top_ = entry;
}

void ScriptStack::set_error() {
    if (extra_ && extra_->exec_flags) extra_->exec_flags->exec_error = 1;
}

}  // namespace harrow::plugin
