#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace harrow {

// Writes one flat JSON object, compact, with its members in the order they are added. Strings are
// escaped minimally (quote, backslash, control characters; '/', U+007F, U+2028 and all other
// non-ASCII text as they are); a byte that is not UTF-8 becomes U+FFFD.
class JsonObject {
public:
    JsonObject() : text_("{") { text_.reserve(128); }
    JsonObject& member(std::string_view name, std::string_view value);
    JsonObject& member(std::string_view name, const char* value) { return member(name, std::string_view(value)); }
    JsonObject& member(std::string_view name, bool value);
    JsonObject& member(std::string_view name, std::int64_t value);
    JsonObject& member(std::string_view name, std::optional<std::int64_t> value);  // null when empty
    std::string text();  // closes the object; the writer is spent afterwards

private:
    void name(std::string_view name);
    std::string text_;
};

}  // namespace harrow
