#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/os_path.h"

namespace harrow {

struct CodePoint {
    char32_t value;
    std::size_t length;  // in bytes
};

// One well-formed UTF-8 sequence at text[i]: no overlong form, no surrogate, nothing past
// U+10FFFF, nothing cut off. Nothing when the bytes there are not one.
std::optional<CodePoint> decode_utf8_at(std::string_view text, std::size_t i);

void append_utf8(std::string& out, char32_t c);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);
std::string wide_to_utf8(std::wstring_view text);  // wchar_t is UTF-16 on Windows, UTF-32 elsewhere

// UTF-8 to UTF-16; an invalid sequence becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);
std::wstring utf8_to_wide(std::string_view text);

// The text with every byte sequence that is not UTF-8 replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

// The text of a path as shown to the page (UTF-8, U+FFFD for what cannot be represented), and the
// path made from such a text.
std::string path_to_utf8(const OsPath& path);
OsPath utf8_to_path(std::string_view text);

}  // namespace harrow
