/*
 * Lowercases UTF-8 text one code point at a time: each is decoded, looked up among the one-to-one
 * mappings, then among those that yield several code points, and written unchanged when neither
 * has it.
 */
#include "common/unicode_lower.h"

#include <algorithm>

#include "common/utf.h"

namespace harrow {
namespace {

void append_lower(std::string& out, char32_t c) {
    using namespace unicode_lower;
    const auto* single_end = single_mappings + single_mapping_count;
    // The binary search needs single_mappings sorted by ascending from.
    const auto* single = std::lower_bound(single_mappings, single_end, c,
                                          [](const SingleMapping& m, char32_t key) { return m.from < key; });
    if (single != single_end && single->from == c) {
        append_utf8(out, single->to);
        return;
    }
    for (std::size_t k = 0; k < multiple_mapping_count; ++k) {
        if (multiple_mappings[k].from != c) continue;
        for (char32_t part : multiple_mappings[k].to) {
            // Zero entries are skipped, so a mapping with fewer parts writes no NUL.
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
        auto decoded = decode_utf8_at(utf8, i);
        if (!decoded) {
            out += utf8[i++];  // not UTF-8: kept as it is
            continue;
        }
        append_lower(out, decoded->value);
        i += decoded->length;
    }
    return out;
}

}  // namespace harrow
