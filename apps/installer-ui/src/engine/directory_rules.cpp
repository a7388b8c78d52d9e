/*
 * Decides whether an installation directory and an optional data directory can be used, and hands
 * back their resolved paths. check_directories sends each text through check_one, which judges its
 * syntax as typed, resolves it and judges the result again, then compares the two resolved paths.
 * The first rule that fails ends the check with a DirectoryRefusal. Questions about the file
 * system go through DirectoryLookup.
 */
#include "engine/directory_rules.h"

#include "common/path_rules.h"
#include "common/utf.h"

namespace harrow {
namespace {

// Fixed rather than taken from native_path_style, so the syntax rules are the same on every
// platform.
constexpr PathStyle windows = PathStyle::Windows;
// MAX_PATH less its terminating NUL; CreateDirectoryW keeps 12 more for an 8.3 name.
constexpr std::size_t max_file_path = 259;
constexpr std::size_t max_folder_path = 247;

// `why` is a clause without its full stop, which is added here; `text` is quoted in the message as
// the caller passes it.
std::unexpected<DirectoryRefusal> refuse(DirectoryField field, const char* rule, std::string_view text,
                                         std::string_view why) {
    std::string message = "The ";
    message += field_words(field);
    message += " ";
    message += text;
    message += " cannot be used: ";
    message += why;
    message += ".";
    return std::unexpected(DirectoryRefusal{field, rule, std::move(message)});
}

// The optional holds the refusal in the form check_one returns as its own error; an empty one
// means no syntax fault.
std::optional<std::unexpected<DirectoryRefusal>> syntax_refusal(DirectoryField field, std::string_view text) {
    std::optional<DirectoryFault> fault = directory_fault(text, windows);
    if (!fault) return std::nullopt;
    switch (*fault) {
        case DirectoryFault::NotAbsolute:
            return refuse(
                field, "absolutePath", text,
                "it is not an absolute path such as C:\\Games\\Harrow or \\\\server\\share\\Harrow, or it holds "
                "a double quote");
        case DirectoryFault::ForbiddenCharacter:
            return refuse(field, "forbiddenCharacter", text,
                          "it holds a character Windows does not allow in a name (< > | ? * or a control character)");
        case DirectoryFault::UnusablePrefix:
            return refuse(field, "unusablePrefix", text,
                          "it is a device or verbatim path that names no folder on a drive or share, or has a . or .. "
                          "step such a path cannot take");
        case DirectoryFault::ChangedName:
            return refuse(field, "changedName", text,
                          "Windows would change it (a colon outside the drive letter, or a name ending in a space or a "
                          "dot)");
        case DirectoryFault::DeviceName:
            return refuse(field, "deviceName", text,
                          "one of its names is a device (CON, PRN, AUX, NUL, COM0 to COM9 or LPT0 to LPT9, with or "
                          "without an extension)");
    }
    // A fault without a case above would end here and count as no fault, so a new DirectoryFault
    // needs its own case.
    return std::nullopt;
}

// "C:\" keeps its backslash because "C:" alone means the current directory of that drive;
// "C:\Games\\" loses both of its own.
std::string without_trailing_separators(std::string text) {
    while (text.size() > 1 && text.ends_with('\\') && !text.ends_with(":\\")) text.pop_back();
    return text;
}

// One directory through every rule that concerns it alone; the resolved path on success.
std::expected<std::string, DirectoryRefusal> check_one(DirectoryLookup& lookup, DirectoryField field,
                                                       std::string_view text, std::size_t limit) {
    // Judged before resolving, which would quietly drop a trailing dot or space that the rules
    // must refuse.
    if (auto refusal = syntax_refusal(field, text)) return *refusal;
    std::optional<std::string> resolved = resolved_directory(lookup, text);
    if (!resolved) return refuse(field, "unresolvable", text, "Windows cannot resolve it to a full path");
    // Resolving may have produced what the text alone did not show ("C:\x\.." is C:\).
    if (auto refusal = syntax_refusal(field, *resolved)) return *refusal;
    // A path without a parent is a root.
    if (!parent_path(*resolved, windows))
        return refuse(field, "root", text, "it is the root of a drive or network share; choose a folder inside it");
    // Windows counts UTF-16 units, not bytes: "游戏" is two characters.
    const std::size_t length = utf8_to_utf16(*resolved).size();
    if (length > limit) {
        return refuse(field, "tooLong", text,
                      "it is " + std::to_string(length) + " characters long once resolved, and at most " +
                          std::to_string(limit) +
                          " fit: every file installed in it must stay within Windows' 260-character path limit");
    }
    // The nearest entry that exists must be a folder: a file in the way stops the creation.
    for (std::size_t length : ancestor_lengths(*resolved, windows)) {
        // Lengths come longest first, so the walk starts at the directory itself and climbs: with
        // only "C:\a" present, "C:\a\b" is passed over as missing and "C:\a" decides.
        std::string ancestor = resolved->substr(0, length);
        EntryKind kind = lookup.kind(ancestor);
        if (kind == EntryKind::Missing) continue;
        if (kind == EntryKind::Other) return refuse(field, "fileInTheWay", text, ancestor + " is a file, not a folder");
        // An existing folder ends the walk, since whatever lies above it must be a folder too.
        break;
    }
    // Also reached when nothing on the way up exists.
    return *resolved;
}

bool textually_same_or_inside(std::string_view inner, std::string_view outer) {
    std::string innerForm = comparison_form(inner, windows);
    std::string outerForm = comparison_form(outer, windows);
    // A shared prefix counts only at a component boundary: "C:\Games2" is not inside "C:\Games".
    // An outer "C:\" already ends in the backslash, so none is looked for after it.
    return innerForm == outerForm || (innerForm.starts_with(outerForm) && innerForm.size() > outerForm.size() &&
                                      (innerForm[outerForm.size()] == '\\' || outerForm.ends_with('\\')));
}

}  // namespace

DirectoryLimits limits_for(std::string_view deepestFile) {
    std::size_t folder = deepestFile.rfind('\\');
    // The added one is the backslash that joins the folder to the installation directory:
    // "staging" takes 7 + 1 = 8.
    std::size_t folderLength = folder == std::string_view::npos ? 0 : folder + 1;
    // A deepest file that leaves no room at all allows no directory, rather than wrapping round.
    std::size_t install = deepestFile.size() + 1 < max_file_path ? max_file_path - 1 - deepestFile.size() : 0;
    // The tighter bound wins. For "staging\Harrow Launcher.exe", 27 characters, the file allows
    // 259 - 1 - 27 = 231 and its folder 247 - 8 = 239, so the limit is 231.
    if (folderLength > 0)
        install = std::min(install, folderLength < max_folder_path ? max_folder_path - folderLength : 0);
    return DirectoryLimits{install, max_folder_path};
}

std::string_view field_words(DirectoryField field) {
    return field == DirectoryField::Install ? "installation directory" : "data directory";
}

std::optional<std::string> resolved_directory(DirectoryLookup& lookup, std::string_view text) {
    std::optional<std::string> full = lookup.full_path(ordinary_form(text, windows));
    // An empty answer counts as unresolved, so no caller gets an empty path to compare.
    if (!full || full->empty()) return std::nullopt;
    return without_trailing_separators(std::move(*full));
}

bool is_same_or_inside(DirectoryLookup& lookup, std::string_view inner, std::string_view outer) {
    std::optional<std::string> innerPath = resolved_directory(lookup, inner);
    std::optional<std::string> outerPath = resolved_directory(lookup, outer);
    // False here can also mean that a text did not resolve; check_directories asks only with paths
    // that check_one has already resolved.
    if (!innerPath || !outerPath) return false;
    if (textually_same_or_inside(*innerPath, *outerPath)) return true;
    // Another spelling of the same folder (a short name, a link, a mapped drive): compare the
    // identity of the outer folder with that of each existing folder on the inner one's way up.
    std::optional<FileIdentity> outerId = lookup.identity(*outerPath);
    // Without an identity for the outer folder, for instance because it does not exist yet, the
    // textual answer stands.
    if (!outerId) return false;
    for (std::size_t length : ancestor_lengths(*innerPath, windows)) {
        // Levels without an identity are passed over, so a folder still to be created is caught
        // through a parent: if "C:\Link" leads to "C:\Games", then "C:\Link\data" matches at
        // "C:\Link".
        std::optional<FileIdentity> id = lookup.identity(innerPath->substr(0, length));
        if (id && *id == *outerId) return true;
    }
    return false;
}

bool same_directory(DirectoryLookup& lookup, std::string_view a, std::string_view b) {
    std::optional<std::string> first = resolved_directory(lookup, a);
    std::optional<std::string> second = resolved_directory(lookup, b);
    if (!first || !second) return false;
    if (comparison_form(*first, windows) == comparison_form(*second, windows)) return true;
    std::optional<FileIdentity> firstId = lookup.identity(*first);
    std::optional<FileIdentity> secondId = lookup.identity(*second);
    // Both identities must be present, as two empty optionals would compare equal and make two
    // missing folders the same.
    return firstId && secondId && *firstId == *secondId;
}

std::expected<CheckedDirectories, DirectoryRefusal> check_directories(DirectoryLookup& lookup, std::string_view install,
                                                                      std::optional<std::string_view> resource,
                                                                      DirectoryLimits limits) {
    auto installPath = check_one(lookup, DirectoryField::Install, install, limits.install);
    // The installation directory is judged first, so when both are bad the refusal is about this
    // one.
    if (!installPath) return std::unexpected(installPath.error());
    if (!resource) return CheckedDirectories{*installPath, {}};
    auto resourcePath = check_one(lookup, DirectoryField::Resource, *resource, limits.resource);
    if (!resourcePath) return std::unexpected(resourcePath.error());
    // Only this direction is refused: an installation directory inside the data directory passes.
    if (is_same_or_inside(lookup, *resourcePath, *installPath)) {
        return refuse(DirectoryField::Resource, "insideInstall", *resource,
                      "it is the installation directory " + *installPath + " or lies inside it");
    }
    return CheckedDirectories{*installPath, *resourcePath};
}

}  // namespace harrow
