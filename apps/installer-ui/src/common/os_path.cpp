/*
 * Joins paths and finds lexical parents by scanning separators from the end of the text, without
 * asking the file system or resolving "." and "..".
 */
#include "common/os_path.h"

#include "common/utf.h"

namespace harrow {
namespace {

#ifdef _WIN32
constexpr bool windows = true;
#else
constexpr bool windows = false;
#endif
constexpr OsPath::value_type separator = windows ? L'\\' : '/';

bool is_separator(OsPath::value_type c) { return c == '/' || (windows && c == '\\'); }

// "C:" at the front of a Windows path.
bool is_drive(const OsPath::string_type& text, std::size_t end) {
    return windows && end == 2 && text[1] == ':';
}

}  // namespace

#ifdef _WIN32
OsPath::OsPath(const char* utf8) : text_(utf8_to_wide(utf8)) {}
#endif

OsPath OsPath::parent_path() const {
    std::size_t end = text_.size();
    while (end > 0 && is_separator(text_[end - 1])) --end;
    // Trailing separators are already skipped, so "C:\" arrives here with end at 2.
    if (end == 0 || is_drive(text_, end)) return *this;  // "/", "C:\"
    std::size_t cut = end;
    while (cut > 0 && !is_separator(text_[cut - 1])) --cut;
    if (cut == 0) return OsPath();  // a single name
    // Drops the whole run of separators before the last name: "/a//b" has cut 4 and keep 2, giving
    // "/a".
    std::size_t keep = cut;
    while (keep > 0 && is_separator(text_[keep - 1])) --keep;
    if (keep == 0) return OsPath(text_.substr(0, 1));               // "/a" -> "/"
    if (is_drive(text_, keep)) return OsPath(text_.substr(0, 3));   // "C:\a" -> "C:\"
    return OsPath(text_.substr(0, keep));
}

OsPath operator/(const OsPath& left, const OsPath& right) {
    if (left.text_.empty()) return right;
    OsPath joined = left;
    if (!is_separator(joined.text_.back())) joined.text_ += separator;
    // The right side is appended as it is, so an absolute one does not replace the left.
    joined.text_ += right.text_;
    return joined;
}

}  // namespace harrow
