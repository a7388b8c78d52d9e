#include "common/unicode_lower.h"

#include <algorithm>
#include <optional>

namespace harrow {
namespace {

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// One well-formed UTF-8 sequence at text[i] and its length, or nothing when the bytes there are
// not one; the caller then keeps the single byte unchanged.
std::optional<std::pair<char32_t, std::size_t>> decode_at(std::string_view text, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) return std::pair{char32_t{lead}, std::size_t{1}};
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
    return std::pair{c, extra + 1};
}

void append_lower(std::string& out, char32_t c) {
    using namespace unicode_lower;
    const auto* single_end = single_mappings + single_mapping_count;
    const auto* single = std::lower_bound(single_mappings, single_end, c,
                                          [](const SingleMapping& m, char32_t key) { return m.from < key; });
    if (single != single_end && single->from == c) {
        append_utf8(out, single->to);
        return;
    }
    for (std::size_t k = 0; k < multiple_mapping_count; ++k) {
        if (multiple_mappings[k].from != c) continue;
        for (char32_t part : multiple_mappings[k].to) {
            if (part != 0) append_utf8(out, part);
        }
        return;
    }
    append_utf8(out, c);
}

}  // namespace

std::string to_lower_full(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        auto decoded = decode_at(utf8, i);
        if (!decoded) {
            out += utf8[i++];
            continue;
        }
        append_lower(out, decoded->first);
        i += decoded->second;
    }
    return out;
}

}  // namespace harrow
