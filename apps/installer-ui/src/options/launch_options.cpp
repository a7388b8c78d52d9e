/*
 * Turns the command line into LaunchOptions and checks them. split_command_line cuts the raw
 * Windows line into native arguments, parse_launch_options reads those as name-value pairs, and
 * check_launch_options then tests the result, using check_uninstall_directory for an uninstall.
 * Parsing looks only at the form of the arguments; whether the installer exists or the directory
 * is usable is left to the checks.
 */
#include "options/launch_options.h"

#include <type_traits>

#include "common/path_rules.h"
#include "common/utf.h"

namespace harrow {
namespace {

std::string arg_text(const NativeArg& arg) { return path_to_utf8(OsPath(arg)); }

// On Windows an argument stays exactly as split, unpaired surrogates included; a POSIX build
// (which only splits in tests) takes the UTF-8 form.
template <class Native>
Native native_arg(std::wstring wide) {
    // The branch not taken is discarded only because Native is a template parameter; in a plain
    // function both returns would have to compile.
    if constexpr (std::is_same_v<Native, std::wstring>) {
        return wide;
    } else {
        return utf8_to_path(wide_to_utf8(wide)).native();
    }
}

}  // namespace

Result<LaunchOptions> parse_launch_options(std::span<const NativeArg> args) {
    LaunchOptions options;
    for (std::size_t i = 0; i < args.size(); i += 2) {
        std::string name = arg_text(args[i]);
        // Tested before the name is looked at, so a trailing name without a value gives this error
        // even when the name is unknown.
        if (i + 1 >= args.size()) return fail("missing value for " + name);
        const NativeArg& raw = args[i + 1];
        if (name == "--version") {
            options.version = arg_text(raw);
        } else if (name == "--install-dir") {
            options.installDir = arg_text(raw);
        } else if (name == "--resource-dir") {
            options.resourceDir = arg_text(raw);
        } else if (name == "--fresh-install") {
            // Any value except "0" counts as true, an empty one included.
            options.freshInstall = arg_text(raw) != "0";
        } else if (name == "--language") {
            options.language = arg_text(raw) == "2052" ? Language::zhCn : Language::en;
        } else if (name == "--installer") {
            options.installerPath = OsPath(raw);
        } else if (name == "--uninstaller") {
            // Shares installerPath with --installer, so the later of the two sets the path, but
            // uninstall stays true once set.
            options.installerPath = OsPath(raw);
            options.uninstall = true;
        } else {
            return fail("unknown argument: " + name);
        }
    }
    return options;
}

Result<void> check_launch_options(const LaunchOptions& options, const InstallerFileProbe& is_existing_file) {
    // The path must be present before the next line dereferences it.
    if (!options.installerPath) return fail("missing --installer");
    if (!is_existing_file(*options.installerPath)) return fail("installer executable does not exist");
    if (options.uninstall) return check_uninstall_directory(options.installDir);
    return {};
}

Result<void> check_uninstall_directory(std::string_view text) {
    const PathStyle style = native_path_style();
    // The explicit length 4 keeps the NUL in the searched set; without it the view would end
    // before that character.
    bool usable = is_absolute_path(text, style) && parent_path(text, style).has_value() &&
                  text.find_first_of(std::string_view("\"\r\n\0", 4)) == std::string_view::npos;
    if (!usable) return fail("The uninstaller did not receive a valid installation directory");
    return {};
}

std::vector<NativeArg> split_command_line(std::wstring_view line) {
    // The C runtime's rules. The program name ends at white space outside quotes and knows no
    // escapes; it is skipped, as the program's own path plays no part.
    std::size_t i = 0;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != L' ' && line[i] != L'\t'))) {
        if (line[i] == L'"') quoted = !quoted;
        ++i;
    }
    std::vector<NativeArg> args;
    for (;;) {
        while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
        if (i >= line.size()) break;
        std::wstring arg;
        quoted = false;
        while (i < line.size()) {
            if (!quoted && (line[i] == L' ' || line[i] == L'\t')) break;
            // Backslashes are counted first because their meaning depends on what follows. Before
            // a quote each pair yields one backslash, and an odd one left over makes the quote
            // literal: three backslashes and a quote give \". Anywhere else they are ordinary
            // characters, so C:\dir stays as it is.
            std::size_t slashes = 0;
            while (i < line.size() && line[i] == L'\\') {
                ++slashes;
                ++i;
            }
            bool at_quote = i < line.size() && line[i] == L'"';
            if (!at_quote) {
                arg.append(slashes, L'\\');
                // A blank outside quotes is not consumed here; the next round sees it and ends the
                // argument.
                if (i < line.size() && (quoted || (line[i] != L' ' && line[i] != L'\t'))) arg += line[i++];
                continue;
            }
            arg.append(slashes / 2, L'\\');
            if (slashes % 2 == 1) {
                arg += L'"';  // an escaped quote
            } else if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
                arg += L'"';  // "" inside quotes is one literal quote, and the quotes go on
                ++i;
            } else {
                // A bare quote only switches the mode and adds nothing, so "" standing alone
                // yields an empty argument, and an unclosed quote runs to the end of the line.
                quoted = !quoted;
            }
            ++i;
        }
        args.push_back(native_arg<NativeArg>(std::move(arg)));
    }
    return args;
}

}  // namespace harrow
