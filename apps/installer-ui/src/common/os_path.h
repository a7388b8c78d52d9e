#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

namespace harrow {

// A path as the operating system holds it: UTF-16 on Windows, bytes on POSIX. Paths from the
// command line stay in this form so that a name that is not valid Unicode still reaches the file
// system unchanged. The program needs only joining and the lexical parent, so it keeps no
// std::filesystem, whose static runtime alone would triple the size of the Windows executable.
class OsPath {
public:
#ifdef _WIN32
    using value_type = wchar_t;
#else
    using value_type = char;
#endif
    using string_type = std::basic_string<value_type>;

    OsPath() = default;
    OsPath(string_type text) : text_(std::move(text)) {}
    OsPath(const value_type* text) : text_(text) {}
#ifdef _WIN32
    OsPath(const char* utf8);  // a name written in the program, such as "Harrow Launcher.exe"
#endif

    const string_type& native() const {
        return text_;
    }
    const value_type* c_str() const {
        return text_.c_str();
    }
    bool empty() const {
        return text_.empty();
    }

    // Keeps the first `length` native characters; a walk up through the parents of one long path
    // cuts it back in place instead of copying each parent.
    void truncate(std::size_t length) {
        text_.resize(std::min(length, text_.size()));
    }

    // The path without its last component. A root stays as it is; a single name has no parent.
    OsPath parent_path() const;

    // Joined with one separator, unless the left side is empty or already ends in one.
    friend OsPath operator/(const OsPath& left, const OsPath& right);

    bool operator==(const OsPath&) const = default;

private:
    string_type text_;
};

}  // namespace harrow
