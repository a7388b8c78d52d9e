// The plug-in's exported calls. Each takes its arguments from the NSIS stack (the script pushes
// them last first) and leaves its results there, the one the script reads first on top. The rules
// themselves are the engine's; this file only carries texts between the script and them.
#include <windows.h>

#include <string>

#include "common/core_command_line.h"
#include "common/path_rules.h"
#include "common/utf.h"
#include "engine/directory_rules.h"
#include "engine/text.h"
#include "nsis_plugin.h"
#include "plugin_stack.h"
#include "windows_directories.h"

using harrow::plugin::ScriptStack;

namespace {

#define HARROW_STACK                                 \
    ScriptStack stack(string_size, stacktop, extra); \
    (void)parent;                                    \
    (void)variables

harrow::CoreCommandLine own_command_line() {
    std::string line = harrow::wide_to_utf8(GetCommandLineW());
    return harrow::parse_core_command_line(harrow::arguments_of_command_line(line));
}

// The value of "/KEY=value" or "/KEY=\"value\"", "1" for a "/KEY" flag, the "/D=" value for "D".
std::optional<std::string> argument(const harrow::CoreCommandLine& line, const std::string& key) {
    if (key == "D") return line.installDir;
    if (auto value = line.values.find(key); value != line.values.end()) return value->second;
    if (line.flags.contains(key)) return std::string("1");
    return std::nullopt;
}

// A message is shown, never used as a path: one too long for the script loses its middle, visibly.
void push_message(ScriptStack& stack, const std::string& message) {
    std::wstring wide = harrow::utf8_to_wide(message);
    const std::size_t room = static_cast<std::size_t>(stack.string_size()) - 1;
    if (wide.size() > room) {
        const std::size_t head = (room - 1) / 2;
        const std::size_t tail = room - 1 - head;
        wide = wide.substr(0, head) + L"\u2026" + wide.substr(wide.size() - tail);
    }
    stack.push(harrow::wide_to_utf8(wide));
}

std::string verdict_of(const harrow::DirectoryRefusal& refusal) {
    return std::string(refusal.field == harrow::DirectoryField::Install ? "install " : "resource ") + refusal.rule;
}

void push_checked(ScriptStack& stack,
                  const std::expected<harrow::CheckedDirectories, harrow::DirectoryRefusal>& checked) {
    if (checked) {
        stack.push(checked->resource);
        stack.push(checked->install);
        stack.push("");
        stack.push("");
    } else {
        stack.push("");
        stack.push("");
        stack.push(verdict_of(checked.error()));
        push_message(stack, checked.error().message);
    }
}

std::string pop_or_empty(ScriptStack& stack) {
    return stack.pop().value_or(std::string());
}

}  // namespace

// KEY -> state ("ok", "missing" or "long": longer than a script string, never cut), value. Reads
// the program's own command line whole: $CMDLINE stops at the script's string size.
HARROW_NSIS_EXPORT(Argument) {
    HARROW_STACK;
    std::optional<std::string> value = argument(own_command_line(), pop_or_empty(stack));
    if (!value) {
        stack.push("");
        stack.push("missing");
    } else if (!stack.fits(*value)) {
        stack.push("");
        stack.push("long");
    } else {
        stack.push(*value);
        stack.push("ok");
    }
}

// The core's check of its own /INSTALL_DIR= and /RESOURCE_DIR=, read whole from its command line.
// DEEPEST (the deepest file it writes below the installation directory) -> message, verdict
// ("<install|resource> <rule>"), installation directory, data directory: the message and the
// verdict are empty and the directories resolved when they can be used.
HARROW_NSIS_EXPORT(CheckCoreDirectories) {
    HARROW_STACK;
    std::string deepest = pop_or_empty(stack);
    harrow::CoreCommandLine line = own_command_line();
    harrow::plugin::WindowsLookup lookup;
    // A quote inside a value ends it early and leaves the rest as a stray argument: the directory
    // read would not be the one the caller meant.
    if (!line.unexpected.empty()) {
        push_checked(
            stack,
            std::unexpected(harrow::DirectoryRefusal{
                harrow::DirectoryField::Install, "commandLine",
                "The installation directory could not be read from the command line: " + line.unexpected.front() +
                    " is no argument of the form /KEY=\"value\" (a directory cannot hold a double "
                    "quote)."}));
        return;
    }
    std::string install = argument(line, "INSTALL_DIR").value_or("");
    std::string resource = argument(line, "RESOURCE_DIR").value_or("");
    push_checked(stack, harrow::check_directories(lookup, install, resource, harrow::limits_for(deepest)));
}

// A setup's check of directories a person typed: INSTALL RESOURCE FRESH DEEPEST -> message, verdict,
// installation directory, data directory, then the outermost folder the check created ("" for
// none). Both are trimmed of surrounding white space and '/' becomes '\', as the window does; a
// first installation's data directory is created and written to (rule "notWritable" when it cannot
// be), and everything the check created goes again when it refuses.
HARROW_NSIS_EXPORT(CheckSetupDirectories) {
    HARROW_STACK;
    std::string rawInstall = pop_or_empty(stack);
    std::string rawResource = pop_or_empty(stack);
    bool fresh = pop_or_empty(stack) == "1";
    std::string deepest = pop_or_empty(stack);
    std::string install = harrow::backslash_form(harrow::trim_white_space(rawInstall), harrow::PathStyle::Windows);
    std::string resource = harrow::backslash_form(harrow::trim_white_space(rawResource), harrow::PathStyle::Windows);
    harrow::plugin::WindowsLookup lookup;
    auto checked = harrow::check_directories(
        lookup, install, fresh ? std::optional<std::string_view>(resource) : std::nullopt, harrow::limits_for(deepest));
    std::string created;
    if (!checked && checked.error().field == harrow::DirectoryField::Install && install.starts_with('"')) {
        checked.error().message += " /D= is written without quotes, last on the command line: /D=C:\\Games\\Harrow";
    }
    if (checked && fresh) {
        auto made = harrow::plugin::create_directories(checked->resource);
        if (made && !made->empty()) created = made->front();
        if (!made || !harrow::plugin::can_write_in(checked->resource)) {
            if (made) harrow::plugin::remove_created(*made);
            std::string why = made ? "a file cannot be written in it" : "it cannot be created: " + made.error();
            checked = std::unexpected(
                harrow::DirectoryRefusal{harrow::DirectoryField::Resource, "notWritable",
                                         "The data directory " + resource + " cannot be used: " + why + "."});
            created.clear();
        }
    }
    stack.push(created);
    push_checked(stack, checked);
}

// A B -> "1" when they name the same folder or file (resolved, then by identity), else "0".
HARROW_NSIS_EXPORT(SameEntry) {
    HARROW_STACK;
    std::string a = pop_or_empty(stack);
    std::string b = pop_or_empty(stack);
    harrow::plugin::WindowsLookup lookup;
    stack.push(harrow::same_directory(lookup, a, b) ? "1" : "0");
}

// PATH -> the path resolved as Windows resolves it, without trailing backslashes ("C:\" keeps its
// own); "" when it cannot be resolved or would not fit. The error flag is left alone: callers test
// the text.
HARROW_NSIS_EXPORT(Resolve) {
    HARROW_STACK;
    harrow::plugin::WindowsLookup lookup;
    std::optional<std::string> resolved = harrow::resolved_directory(lookup, pop_or_empty(stack));
    if (!resolved || !stack.fits(*resolved)) {
        stack.push("");
        return;
    }
    stack.push(*resolved);
}

// PATH -> the outermost folder this call created ("" when it existed), or "" and the error flag
// with the system's reason below it when it cannot be created.
HARROW_NSIS_EXPORT(CreateDirectories) {
    HARROW_STACK;
    auto made = harrow::plugin::create_directories(pop_or_empty(stack));
    if (!made) {
        push_message(stack, made.error());
        stack.push("");
        stack.set_error();
        return;
    }
    stack.push(made->empty() ? std::string() : made->front());
}

// PATH OUTERMOST -> nothing. Removes PATH and its parents up to OUTERMOST, each only while empty:
// the folders a run created, when the run ends without installing anything.
HARROW_NSIS_EXPORT(RemoveCreated) {
    HARROW_STACK;
    std::string path = pop_or_empty(stack);
    std::string outermost = pop_or_empty(stack);
    const std::string outerForm = harrow::comparison_form(outermost, harrow::PathStyle::Windows);
    if (outermost.empty() || !harrow::comparison_form(path, harrow::PathStyle::Windows).starts_with(outerForm)) return;
    std::vector<std::string> folders;
    for (std::size_t length : harrow::ancestor_lengths(path, harrow::PathStyle::Windows)) {
        if (length < outermost.size()) break;
        folders.insert(folders.begin(), path.substr(0, length));
    }
    harrow::plugin::remove_created(folders);
}
