#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "common/path_rules.h"
#include "engine/normalised_request.h"
#include "engine/status_file.h"
#include "engine/text.h"
#include "engine/validation.h"

// The input is "<flags><install directory>\xFF<resource directory>\xFF<status file bytes>" (0xFF
// never occurs in UTF-8, so it is a safe cut). Checked on every input:
// - a decoded status file is valid UTF-8, and so is its trimmed content;
// - the progress parser agrees with the plain reading of its rule below;
// - validation, in both path syntaxes, never accepts a relative folder, nor a resource folder
//   equal to or inside the installation folder; nor, in the Windows syntax, a folder whose names
//   Windows would change (a stray ':', a name ending in a space or a dot);
// - the comparison form and the normalised request are idempotent;
// - the parents found in one pass are those that parent_path gives step by step.
namespace {

using namespace harrow;

// Strict UTF-8 written out from the table of well-formed byte sequences, independent of the
// program's own decoder.
bool plain_valid_utf8(std::string_view text) {
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    auto in = [](unsigned char b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
    for (std::size_t i = 0; i < text.size();) {
        unsigned char b = at(i);
        std::size_t n = b < 0x80 ? 1 : in(b, 0xC2, 0xDF) ? 2 : in(b, 0xE0, 0xEF) ? 3 : in(b, 0xF0, 0xF4) ? 4 : 0;
        if (n == 0 || i + n > text.size()) return false;
        if (n >= 2) {
            unsigned lo = 0x80, hi = 0xBF;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
            if (!in(at(i + 1), lo, hi)) return false;
            for (std::size_t k = 2; k < n; ++k) {
                if (!in(at(i + k), 0x80, 0xBF)) return false;
            }
        }
        i += n;
    }
    return true;
}

// "ASCII digits only, leading zeros allowed, one optional leading '+', value 0 to 255".
std::optional<int> plain_progress(std::string_view text) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    while (text.size() > 1 && text[0] == '0') text.remove_prefix(1);
    if (text.size() > 3) return std::nullopt;
    int value = std::atoi(std::string(text).c_str());
    if (value > 255) return std::nullopt;
    return value;
}

void check_progress(std::string_view content) {
    auto parsed = parse_progress_number(content);
    auto expected = plain_progress(content);
    if (parsed.has_value() != expected.has_value() || (parsed && *parsed != *expected)) std::abort();
}

// Every directory can be created and written: validation decides by the rules alone.
class AcceptingSystem final : public System {
public:
    Result<void> create_directories(const OsPath&) override { return {}; }
    Result<void> write_file(const OsPath&, std::string_view, CreateMode) override { return {}; }
    bool remove_file(const OsPath&) override { return true; }
    Result<Existence> exists(const OsPath&) override { return Existence::Absent; }
    Result<bool> is_directory(const OsPath&) override { return true; }
    Result<std::string> read_shared(const OsPath&) override { return fail("none"); }
    OsPath temp_dir() override { return {}; }
    std::uint32_t process_id() override { return 1; }
    Result<std::unique_ptr<CoreProcess>> start(const OsPath&, std::span<const std::string>) override {
        return fail("none");
    }
    Result<std::unique_ptr<CoreProcess>> start_elevated(const OsPath&, std::span<const std::string>) override {
        return fail("none");
    }
    Result<void> launch_detached(const OsPath&) override { return {}; }
};

// "A ':' only as a drive's, right after the letter at the start or after a \\?\ or \\.\ prefix;
// no name between backslashes ends in a space or a dot, the steps "." and ".." aside". The text is
// a normalised one, so '\\' is its only separator.
bool plain_keeps_its_names(std::string_view text) {
    const bool prefixed = text.starts_with("\\\\?\\") || text.starts_with("\\\\.\\");
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ':' && i != (prefixed ? 5u : 1u)) return false;
    }
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = std::min(text.find('\\', start), text.size());
        std::string_view name = text.substr(start, end - start);
        if (name != "." && name != ".." && !name.empty() && (name.back() == ' ' || name.back() == '.')) return false;
        start = end + 1;
    }
    return true;
}

bool inside_or_equal(const std::string& resource, const std::string& install, PathStyle style) {
    std::string r = comparison_form(resource, style);
    std::string i = comparison_form(install, style);
    char separator = style == PathStyle::Windows ? '\\' : '/';
    return r == i || (r.size() > i.size() && r.starts_with(i) && r[i.size()] == separator);
}

void check_paths(const InstallRequest& request, bool freshInstall, PathStyle style) {
    NormalisedRequest normalised = normalise_request(request, style);
    InstallRequest again{normalised.installDir, normalised.resourceDir, normalised.desktopShortcut,
                         normalised.launchAfter};
    if (normalise_request(again, style) != normalised) std::abort();

    AcceptingSystem system;
    if (!validate_request(system, normalised, freshInstall, style)) {
        if (!is_absolute_path(normalised.installDir, style)) std::abort();
        if (freshInstall && (!is_absolute_path(normalised.resourceDir, style) ||
                             inside_or_equal(normalised.resourceDir, normalised.installDir, style))) {
            std::abort();
        }
        if (style == PathStyle::Windows && (!plain_keeps_its_names(normalised.installDir) ||
                                            (freshInstall && !plain_keeps_its_names(normalised.resourceDir)))) {
            std::abort();
        }
    }

    for (const std::string& text : {request.installDir, request.resourceDir}) {
        std::string form = comparison_form(text, style);
        if (comparison_form(form, style) != form) std::abort();
        // Step by step costs a pass per component, so only short texts are walked twice.
        if (text.size() > 512) continue;
        auto lengths = ancestor_lengths(text, style);
        std::size_t k = 0;
        for (std::optional<std::string> at{text}; at; at = parent_path(*at, style), ++k) {
            if (k >= lengths.size() || lengths[k] != at->size() || text.substr(0, at->size()) != *at) std::abort();
        }
        if (k != lengths.size()) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    bool freshInstall = (data[0] & 1) == 0;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::size_t cut = rest.find('\xFF');
    std::string_view install = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    cut = rest.find('\xFF');
    std::string_view resource = rest.substr(0, cut);
    std::string_view status = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);

    if (auto text = decode_status_bytes(status)) {
        std::string_view content = trim_white_space(*text);
        if (!plain_valid_utf8(*text) || !plain_valid_utf8(content)) std::abort();
        check_progress(content);
    }
    check_progress(status);

    InstallRequest request{std::string(install), std::string(resource), (data[0] & 2) != 0, (data[0] & 4) != 0};
    check_paths(request, freshInstall, PathStyle::Windows);
    check_paths(request, freshInstall, PathStyle::Posix);
    return 0;
}
