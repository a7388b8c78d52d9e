/*
 * Builds a JSON object by appending to one string that starts as an opening brace. Each member
 * call writes a comma if needed, the escaped name and a colon, then its value, and returns the
 * writer for chaining. Names are not checked for duplicates, and text() must come last because it
 * moves the buffer out.
 */
#include "common/json_object.h"

#include "common/utf.h"

namespace harrow {
namespace {

// Only what JSON requires is escaped; everything else, non-ASCII included, stays as UTF-8.
void append_string(std::string& out, std::string_view raw) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (char c : valid_utf8(raw)) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

}  // namespace

void JsonObject::name(std::string_view name) {
    // A length of 1 means only the opening brace is there, so the first member gets no comma.
    if (text_.size() > 1) text_ += ',';
    append_string(text_, name);
    text_ += ':';
}

JsonObject& JsonObject::member(std::string_view name, std::string_view value) {
    this->name(name);
    append_string(text_, value);
    return *this;
}

JsonObject& JsonObject::member(std::string_view name, bool value) {
    this->name(name);
    text_ += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::member(std::string_view name, std::int64_t value) {
    this->name(name);
    text_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::member(std::string_view name, std::optional<std::int64_t> value) {
    if (value) return member(name, *value);
    this->name(name);
    text_ += "null";
    return *this;
}

std::string JsonObject::text() {
    text_ += '}';
    return std::move(text_);
}

}  // namespace harrow
