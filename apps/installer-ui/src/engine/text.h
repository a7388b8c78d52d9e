#pragma once

#include <string_view>

namespace harrow {

// The text without leading and trailing Unicode white space (line breaks, U+00A0, U+3000 and the
// rest of the White_Space property). Bytes that are not valid UTF-8 are never trimmed.
std::string_view trim_white_space(std::string_view utf8);

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF, no cut-off sequence.
bool is_valid_utf8(std::string_view bytes);

}  // namespace harrow
