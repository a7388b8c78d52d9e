#include "engine/text.h"

#include <cstddef>
#include <optional>

namespace harrow {
namespace {

struct Decoded {
    char32_t value;
    std::size_t length;
};

std::optional<Decoded> decode_at(std::string_view text, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) return Decoded{lead, 1};
    std::size_t extra = lead >= 0xC2 && lead <= 0xDF   ? 1
                        : lead >= 0xE0 && lead <= 0xEF ? 2
                        : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                       : 0;
    if (extra == 0 || i + extra >= text.size()) return std::nullopt;
    char32_t c = lead & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    bool overlong = (extra == 2 && c < 0x800) || (extra == 3 && c < 0x10000);
    if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    return Decoded{c, extra + 1};
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string_view trim_white_space(std::string_view utf8) {
    while (!utf8.empty()) {
        auto first = decode_at(utf8, 0);
        if (!first || !is_white_space(first->value)) break;
        utf8.remove_prefix(first->length);
    }
    while (!utf8.empty()) {
        // The last code point starts at most three continuation bytes before the end.
        std::size_t start = utf8.size() - 1;
        while (start > 0 && utf8.size() - start < 4 && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80)
            --start;
        auto last = decode_at(utf8, start);
        if (!last || start + last->length != utf8.size() || !is_white_space(last->value)) break;
        utf8.remove_suffix(last->length);
    }
    return utf8;
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        auto decoded = decode_at(bytes, i);
        if (!decoded) return false;
        i += decoded->length;
    }
    return true;
}

}  // namespace harrow
