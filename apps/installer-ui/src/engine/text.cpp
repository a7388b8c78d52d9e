/*
 * Trims Unicode white space from both ends of a UTF-8 view and checks whole strings for strict
 * UTF-8, each by stepping from one decoded code point to the next.
 */
#include "engine/text.h"

#include <cstddef>

#include "common/utf.h"

namespace harrow {
namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string_view trim_white_space(std::string_view utf8) {
    while (!utf8.empty()) {
        auto first = decode_utf8_at(utf8, 0);
        if (!first || !is_white_space(first->value)) break;
        utf8.remove_prefix(first->length);
    }
    while (!utf8.empty()) {
        // The last code point starts at most three continuation bytes before the end.
        std::size_t start = utf8.size() - 1;
        // For "x" followed by U+3000 (E3 80 80), start steps back from the last byte to E3, which
        // decodes with length 3 and reaches the end exactly.
        while (start > 0 && utf8.size() - start < 4 && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80)
            --start;
        auto last = decode_utf8_at(utf8, start);
        // The length test stops at stray continuation bytes: for 20 80 the space decodes at 0, but
        // 0 + 1 is not 2.
        if (!last || start + last->length != utf8.size() || !is_white_space(last->value)) break;
        utf8.remove_suffix(last->length);
    }
    return utf8;
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        auto decoded = decode_utf8_at(bytes, i);
        if (!decoded) return false;
        i += decoded->length;
    }
    return true;
}

}  // namespace harrow
