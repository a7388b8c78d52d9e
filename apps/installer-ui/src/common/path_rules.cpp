#include "common/path_rules.h"

#include <type_traits>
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

// Where the colon of a drive prefix stands: "C:" at the start or right after a verbatim or device
// prefix, followed by a separator or the end. Nothing when the text has no such prefix.
std::optional<std::size_t> drive_colon(std::string_view text) {
    const bool verbatim = text.starts_with("\\\\?\\");
    const std::size_t letter = verbatim || text.starts_with("\\\\.\\") ? 4 : 0;
    const std::size_t colon = letter + 1;
    if (colon >= text.size() || !is_ascii_letter(text[letter]) || text[colon] != ':') return std::nullopt;
    if (colon + 1 < text.size() && !is_separator(text[colon + 1], verbatim)) return std::nullopt;
    return colon;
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

// Where each component that counts ends, in order. Empty names (doubled separators) and "." add
// nothing to where a path points; in a verbatim path "." is an ordinary name.
std::vector<std::size_t> component_ends(std::string_view text, const PathHead& head, bool posix) {
    std::vector<std::size_t> ends;
    std::size_t i = head.bodyStart;
    while (i < text.size()) {
        std::size_t end = i;
        while (end < text.size() && !(posix ? posix_separator(text[end]) : is_separator(text[end], head.verbatim)))
            ++end;
        std::string_view name = text.substr(i, end - i);
        if (!name.empty() && (name != "." || head.verbatim)) ends.push_back(end);
        i = end + 1;
    }
    return ends;
}

PathHead head_of(std::string_view text, PathStyle style) {
    return style == PathStyle::Windows ? windows_head(text) : posix_head(text);
}

}  // namespace

bool is_absolute_path(std::string_view text, PathStyle style) {
    return head_of(text, style).absolute;
}

std::optional<std::string> parent_path(std::string_view text, PathStyle style) {
    PathHead head = head_of(text, style);
    std::vector<std::size_t> ends = component_ends(text, head, style == PathStyle::Posix);
    if (ends.empty()) return std::nullopt;
    std::size_t parentEnd = ends.size() == 1 ? head.bodyStart : ends[ends.size() - 2];
    if (parentEnd == 0) return std::nullopt;  // a single relative name has no parent to walk to
    return std::string(text.substr(0, parentEnd));
}

std::vector<std::size_t> ancestor_lengths(std::string_view text, PathStyle style) {
    // A prefix ending where a component ends has the same head and the same components up to
    // there, so its parent is simply the end of the component before.
    PathHead head = head_of(text, style);
    std::vector<std::size_t> ends = component_ends(text, head, style == PathStyle::Posix);
    std::vector<std::size_t> lengths{text.size()};
    if (ends.empty()) return lengths;
    for (std::size_t i = ends.size() - 1; i > 0; --i) lengths.push_back(ends[i - 1]);
    if (head.bodyStart != 0) lengths.push_back(head.bodyStart);
    return lengths;
}

std::vector<std::size_t> ancestor_lengths(const OsPath& path) {
    // Prefixes and separators are ASCII and no rule looks into other characters, so each native
    // unit stands in as one byte and the lengths come back counted in native units.
    using Unit = std::make_unsigned_t<OsPath::value_type>;
    const OsPath::string_type& native = path.native();
    std::string shape(native.size(), '\x80');
    for (std::size_t i = 0; i < native.size(); ++i) {
        const auto unit = static_cast<Unit>(native[i]);
        if (unit < 0x80) shape[i] = static_cast<char>(unit);
    }
    return ancestor_lengths(shape, native_path_style());
}

std::string backslash_form(std::string_view text, PathStyle style) {
    std::string form(text);
    if (style == PathStyle::Windows) {
        for (char& c : form) {
            if (c == '/') c = '\\';
        }
    }
    return form;
}

bool has_forbidden_name_character(std::string_view text, PathStyle style) {
    if (style == PathStyle::Posix) return false;
    std::size_t from = text.starts_with("\\\\?\\") ? 4 : 0;
    for (char c : text.substr(from)) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || c == '<' || c == '>' || c == '|' || c == '?' || c == '*') return true;
    }
    return false;
}

bool has_name_windows_changes(std::string_view text, PathStyle style) {
    if (style == PathStyle::Posix) return false;
    const std::optional<std::size_t> allowedColon = drive_colon(text);
    for (std::size_t i = text.find(':'); i != std::string_view::npos; i = text.find(':', i + 1)) {
        if (i != allowedColon) return true;
    }
    // Every component counts, the server and share of a network path too; the prefixes' own
    // components ("?", ".", "C:") never end in a space or a dot that matters.
    const bool verbatim = text.starts_with("\\\\?\\");
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = component_end(text, start, verbatim);
        const std::string_view name = text.substr(start, end - start);
        if (name != "." && name != ".." && (name.ends_with(' ') || name.ends_with('.'))) return true;
        start = end + 1;
    }
    return false;
}

bool has_device_name(std::string_view text, PathStyle style) {
    if (style == PathStyle::Posix) return false;
    static constexpr std::string_view devices[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    const bool verbatim = text.starts_with("\\\\?\\");
    const std::size_t from = windows_head(text).bodyStart;
    for (std::size_t start = from; start < text.size();) {
        const std::size_t end = component_end(text, start, verbatim);
        std::string_view base = text.substr(start, end - start);
        base = base.substr(0, base.find('.'));
        while (base.ends_with(' ')) base.remove_suffix(1);
        std::string lower = to_lower_full(base);
        bool device = false;
        for (std::string_view name : devices) device = device || lower == name;
        // COM1 to COM9 and LPT1 to LPT9, with the superscript digits Windows also takes.
        if ((lower.starts_with("com") || lower.starts_with("lpt"))) {
            std::string_view digit = std::string_view(lower).substr(3);
            device = device || (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\u00b9" ||
                     digit == "\u00b2" || digit == "\u00b3";
        }
        if (device) return true;
        start = end + 1;
    }
    return false;
}

bool has_unusable_prefix(std::string_view text, PathStyle style) {
    if (style == PathStyle::Posix) return false;
    const bool verbatim = text.starts_with("\\\\?\\");
    if (!verbatim && !text.starts_with("\\\\.\\")) return false;
    const std::string_view rest = text.substr(4);
    const bool drive = rest.size() >= 3 && is_ascii_letter(rest[0]) && rest[1] == ':' && rest[2] == '\\';
    bool share = false;
    if (verbatim && rest.starts_with("UNC\\")) {
        const std::size_t server = rest.find('\\', 4);
        share = server != std::string_view::npos && server > 4 && server + 1 < rest.size() && rest[server + 1] != '\\';
    }
    if (!drive && !share) return true;
    if (!verbatim) return false;
    for (std::size_t start = windows_head(text).bodyStart; start <= text.size();) {
        const std::size_t end = component_end(text, start, true);
        const std::string_view name = text.substr(start, end - start);
        if (name == "." || name == ".." || (name.empty() && end < text.size())) return true;
        start = end + 1;
    }
    return false;
}

std::optional<DirectoryFault> directory_fault(std::string_view text, PathStyle style) {
    if (!is_absolute_path(text, style) || text.find('"') != std::string_view::npos) return DirectoryFault::NotAbsolute;
    if (has_forbidden_name_character(text, style)) return DirectoryFault::ForbiddenCharacter;
    if (has_unusable_prefix(text, style)) return DirectoryFault::UnusablePrefix;
    if (has_name_windows_changes(text, style)) return DirectoryFault::ChangedName;
    if (has_device_name(text, style)) return DirectoryFault::DeviceName;
    return std::nullopt;
}

std::string ordinary_form(std::string_view text, PathStyle style) {
    if (style == PathStyle::Posix) return std::string(text);
    if (text.starts_with("\\\\?\\UNC\\")) return "\\\\" + std::string(text.substr(8));
    if ((text.starts_with("\\\\?\\") || text.starts_with("\\\\.\\")) && text.size() >= 6 && is_ascii_letter(text[4]) &&
        text[5] == ':')
        return std::string(text.substr(4));
    return std::string(text);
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
