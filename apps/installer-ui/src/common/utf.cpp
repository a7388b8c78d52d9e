/*
 * Converts between UTF-8, UTF-16 and wchar_t text, and between native paths and UTF-8. Code points
 * are written by append_utf8, which checks nothing, and read by decode_utf8_at, which alone judges
 * whether bytes are well formed. Malformed input turns into U+FFFD rather than an error, except
 * that utf8_to_path off Windows keeps the bytes as given.
 */
#include "common/utf.h"

namespace harrow {
namespace {

constexpr char32_t replacement = 0xFFFD;

template <class Char>
std::string from_utf16_units(std::basic_string_view<Char> text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t unit = static_cast<char16_t>(text[i]);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
            char32_t next = static_cast<char16_t>(text[i + 1]);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
                append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                // Steps over the low surrogate; the loop's own increment steps over the high one.
                ++i;
                continue;
            }
        }
        // A surrogate that gets here has no partner. The unit after it is not consumed and is
        // converted on its own turn.
        append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? replacement : unit);
    }
    return out;
}

// A malformed byte becomes U+FFFD on its own; decoding goes on at the next byte.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    if (auto decoded = decode_utf8_at(text, i)) {
        i += decoded->length;
        return decoded->value;
    }
    // Moving by one byte keeps the callers' loops advancing; a cut-off E2 82 gives two
    // replacements.
    ++i;
    return replacement;
}

template <class Out>
Out to_utf16_units(std::string_view text) {
    Out out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = next_code_point(text, i);
        if (c >= 0x10000) {
            // The 20 bits left are split ten and ten: U+1F600 leaves 0xF600, which gives D83D and
            // DE00.
            c -= 0x10000;
            out += static_cast<typename Out::value_type>(0xD800 + (c >> 10));
            out += static_cast<typename Out::value_type>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<typename Out::value_type>(c);
        }
    }
    return out;
}

}  // namespace

// The value alone picks one to four bytes. A surrogate would come out as three bytes that
// decode_utf8_at rejects, so the conversions here replace it beforehand.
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

// Needs i below text.size(), as the lead byte is read before any length check.
std::optional<CodePoint> decode_utf8_at(std::string_view text, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) return CodePoint{lead, 1};
    // C0 and C1 could only start overlong forms and F5 upward would pass U+10FFFF, so they get 0,
    // as a stray continuation byte does.
    std::size_t extra = lead >= 0xC2 && lead <= 0xDF   ? 1
                        : lead >= 0xE0 && lead <= 0xEF ? 2
                        : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                       : 0;
    // i + extra is the index of the last byte needed, so reaching the size already means a cut-off
    // sequence.
    if (extra == 0 || i + extra >= text.size()) return std::nullopt;
    // Keeps the lead byte's payload bits: mask 0x1F for one extra byte, 0x0F for two, 0x07 for
    // three.
    char32_t c = lead & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // The accepted lead bytes still admit E0 80 80 (an overlong zero), F4 90 80 80 (0x110000) and
    // ED A0 80 (the surrogate D800).
    bool overlong = (extra == 2 && c < 0x800) || (extra == 3 && c < 0x10000);
    if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    return CodePoint{c, extra + 1};
}

std::string utf16_to_utf8(std::u16string_view text) { return from_utf16_units(text); }

std::u16string utf8_to_utf16(std::string_view text) { return to_utf16_units<std::u16string>(text); }

std::string wide_to_utf8(std::wstring_view text) {
    if constexpr (sizeof(wchar_t) == 2) {
        return from_utf16_units(text);
    } else {
        std::string out;
        for (wchar_t w : text) {
            auto c = static_cast<char32_t>(w);
            append_utf8(out, c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? replacement : c);
        }
        return out;
    }
}

std::wstring utf8_to_wide(std::string_view text) {
    if constexpr (sizeof(wchar_t) == 2) {
        return to_utf16_units<std::wstring>(text);
    } else {
        std::wstring out;
        for (std::size_t i = 0; i < text.size();) out += static_cast<wchar_t>(next_code_point(text, i));
        return out;
    }
}

std::string valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) append_utf8(out, next_code_point(text, i));
    return out;
}

std::string path_to_utf8(const OsPath& path) {
#ifdef _WIN32
    return wide_to_utf8(path.native());
#else
    return valid_utf8(path.native());  // POSIX names are bytes; what is not UTF-8 becomes U+FFFD
#endif
}

OsPath utf8_to_path(std::string_view text) {
#ifdef _WIN32
    return OsPath(utf8_to_wide(text));
#else
    return OsPath(std::string(text));
#endif
}

}  // namespace harrow
