#include "common/path_rules.h"

#include <vector>

#include "common/unicode_lower.h"

namespace harrow {
namespace {

bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Where the prefix and root of a path end, and which characters separate its components.
struct PathHead {
    bool hasPrefix = false;
    bool absolute = false;
    std::size_t bodyStart = 0;  // first character after the prefix and the root
    bool verbatim = false;      // \\?\ paths: only '\' separates and "." is an ordinary name
};

bool is_separator(char c, bool verbatim) {
    return c == '\\' || (!verbatim && c == '/');
}

// The end of the component that starts at `from`: the next separator or the end of the text.
std::size_t component_end(std::string_view text, std::size_t from, bool verbatim) {
    while (from < text.size() && !is_separator(text[from], verbatim)) ++from;
    return from;
}

PathHead windows_head(std::string_view text) {
    PathHead head;
    // A prefix that stands for a whole volume or share carries its root with it; what follows is
    // the body, after one optional separator.
    auto implicit_root = [&](std::size_t prefixEnd, bool verbatim) {
        head.hasPrefix = true;
        head.absolute = true;
        head.verbatim = verbatim;
        head.bodyStart = prefixEnd < text.size() && is_separator(text[prefixEnd], verbatim) ? prefixEnd + 1 : prefixEnd;
        return head;
    };
    if (text.starts_with("\\\\?\\")) {
        std::size_t rest = 4;
        if (text.substr(rest).starts_with("UNC\\")) {
            std::size_t server = component_end(text, rest + 4, true);
            std::size_t share = server < text.size() ? component_end(text, server + 1, true) : server;
            return implicit_root(share, true);
        }
        if (text.size() >= rest + 2 && is_ascii_letter(text[rest]) && text[rest + 1] == ':') {
            return implicit_root(rest + 2, true);
        }
        return implicit_root(component_end(text, rest, true), true);
    }
    if (text.starts_with("\\\\.\\")) return implicit_root(component_end(text, 4, false), false);
    if (text.starts_with("\\\\")) {
        std::size_t serverEnd = component_end(text, 2, false);
        if (serverEnd > 2 && serverEnd < text.size()) {
            std::size_t shareEnd = component_end(text, serverEnd + 1, false);
            if (shareEnd > serverEnd + 1) return implicit_root(shareEnd, false);
        }
        // Two separators without a server and a share: a rooted path on the current drive.
        head.bodyStart = 1;
        return head;
    }
    if (text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':') {
        head.hasPrefix = true;
        bool rooted = text.size() >= 3 && is_separator(text[2], false);
        head.absolute = rooted;
        head.bodyStart = rooted ? 3 : 2;
        return head;
    }
    head.bodyStart = !text.empty() && is_separator(text[0], false) ? 1 : 0;
    return head;
}

PathHead posix_head(std::string_view text) {
    PathHead head;
    head.absolute = text.starts_with('/');
    head.bodyStart = head.absolute ? 1 : 0;
    return head;
}

bool posix_separator(char c) {
    return c == '/';
}

std::optional<std::string> parent_after_head(std::string_view text, const PathHead& head, bool posix) {
    struct Span {
        std::size_t begin, end;
    };
    std::vector<Span> components;
    std::size_t i = head.bodyStart;
    while (i < text.size()) {
        std::size_t end = i;
        while (end < text.size() && !(posix ? posix_separator(text[end]) : is_separator(text[end], head.verbatim)))
            ++end;
        std::string_view name = text.substr(i, end - i);
        // Empty names (doubled separators) and "." add nothing to where a path points.
        if (!name.empty() && (name != "." || head.verbatim)) components.push_back({i, end});
        i = end + 1;
    }
    if (components.empty()) return std::nullopt;
    std::size_t parentEnd = components.size() == 1 ? head.bodyStart : components[components.size() - 2].end;
    if (parentEnd == 0) return std::nullopt;  // a single relative name has no parent to walk to
    return std::string(text.substr(0, parentEnd));
}

}  // namespace

bool is_absolute_path(std::string_view text, PathStyle style) {
    return style == PathStyle::Windows ? windows_head(text).absolute : posix_head(text).absolute;
}

std::optional<std::string> parent_path(std::string_view text, PathStyle style) {
    if (style == PathStyle::Windows) return parent_after_head(text, windows_head(text), false);
    return parent_after_head(text, posix_head(text), true);
}

std::string comparison_form(std::string_view text, PathStyle style) {
    if (style == PathStyle::Posix) {
        while (text.ends_with('/')) text.remove_suffix(1);
        return std::string(text);
    }
    while (text.ends_with('/') || text.ends_with('\\')) text.remove_suffix(1);
    std::string slashes(text);
    for (char& c : slashes) {
        if (c == '/') c = '\\';
    }
    return to_lower_full(slashes);
}

}  // namespace harrow
