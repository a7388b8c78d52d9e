#include "engine/validation.h"

#include "common/utf.h"

namespace harrow {
namespace {

// A name no core could create (Windows forbids "<>|?*", control characters, device names and
// device paths that are no drive), or one that would be created as another name (a stray ':', a
// trailing space or dot), is refused with the same code as a relative one: the page has one message
// for a path it cannot use. A run into the changed name would report success while the launch and
// the removal's check look in the named folder.
bool usable_as_absolute(std::string_view text, PathStyle style) {
    return !directory_fault(text, style);
}

std::optional<ValidationRefusal> refuse(const char* field, const char* code) {
    return ValidationRefusal{field, code};
}

}  // namespace

std::optional<ValidationRefusal> validate_request(System& system, const InstallRequest& request, bool freshInstall) {
    return validate_request(system, normalise_request(request), freshInstall);
}

std::optional<ValidationRefusal> validate_request(System& system, const NormalisedRequest& request, bool freshInstall,
                                                  PathStyle style) {
    std::string_view installDir = request.installDir;
    if (!usable_as_absolute(installDir, style)) return refuse("install", "absolutePath");
    // An update keeps the existing resource directory; it is neither checked nor touched.
    if (!freshInstall) return std::nullopt;

    std::string_view resourceDir = request.resourceDir;
    if (!usable_as_absolute(resourceDir, style)) return refuse("resource", "absolutePath");
    if (!parent_path(resourceDir, style)) return refuse("resource", "driveRoot");

    // Textual on purpose: nothing is resolved or looked up, so "C:\Games\..\Data" counts as inside
    // C:\Games.
    std::string resourceForm = comparison_form(resourceDir, style);
    std::string installForm = comparison_form(installDir, style);
    char separator = style == PathStyle::Windows ? '\\' : '/';
    if (resourceForm == installForm ||
        (resourceForm.starts_with(installForm) && resourceForm.size() > installForm.size() &&
         resourceForm[installForm.size()] == separator)) {
        return refuse("resource", "insideInstall");
    }

    OsPath directory = utf8_to_path(resourceDir);
    if (!system.create_directories(directory)) return refuse("resource", "notWritable");
    OsPath testFile = directory / utf8_to_path(".corvane-write-test-" + std::to_string(system.process_id()));
    // A file created before a failed write stays; only a complete test is cleaned up.
    if (!system.write_file(testFile, "Corvane Launcher", CreateMode::Truncate))
        return refuse("resource", "notWritable");
    system.remove_file(testFile);
    return std::nullopt;
}

}  // namespace harrow
