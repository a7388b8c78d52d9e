/*
 * Prepares what the page and its web view need at start. build_settings joins the launch options
 * with a logo URL, settings_json turns the result into JSON, and boot_script makes that a global
 * assignment. Separately, web_data_folder names a data folder after a process id, and
 * web_data_folder_process_id reads the id back, so both must keep the same prefix and decimal
 * form.
 */
#include "options/installer_settings.h"

#include <cstdint>

#include "common/json_object.h"
#include "common/utf.h"
#include "page_assets.h"

namespace harrow {

InstallerSettings build_settings(const LaunchOptions& options, std::string logo_data_url) {
    return InstallerSettings{
        .version = options.version,
        .installDir = options.installDir,
        .resourceDir = options.resourceDir,
        .freshInstall = options.freshInstall,
        .language = options.language,
        .logoDataUrl = std::move(logo_data_url),
        .uninstall = options.uninstall,
    };
}

// Returns a Result, so the caller has to check for failure before handing the text to boot_script.
Result<std::string> settings_json(const InstallerSettings& settings) {
    // The members go in the order the page reads them.
    return JsonObject()
        .member("version", settings.version)
        .member("installDir", settings.installDir)
        .member("resourceDir", settings.resourceDir)
        .member("freshInstall", settings.freshInstall)
        .member("language", settings.language == Language::zhCn ? "zhCn" : "en")
        .member("logoDataUrl", settings.logoDataUrl)
        .member("uninstall", settings.uninstall)
        .text();
}

std::string boot_script(std::string_view settings_json) {
    std::string script = "window.__CORVANE_INSTALLER__ = ";
    script += settings_json;
    script += ';';
    return script;
}

std::string base64_encode(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Every started group of 3 bytes takes 4 characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    if (std::size_t rest = bytes.size() - i; rest > 0) {
        // One or two bytes are left; the missing low bits count as zero and '=' fills the group to
        // four. The single byte "M" (77) gives indexes 19 and 16, hence "TQ==".
        unsigned v = byte(i) << 16;
        if (rest == 2) v |= byte(i + 1) << 8;
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string logo_data_url() { return "data:image/png;base64," + base64_encode(assets::logo_png()); }

OsPath web_data_folder(const OsPath& base, unsigned long process_id) {
    return base / utf8_to_path("Corvane") / utf8_to_path("InstallerUI") /
           utf8_to_path("WebView2-" + std::to_string(process_id));
}

std::optional<unsigned long> web_data_folder_process_id(std::string_view folder_name) {
    constexpr std::string_view prefix = "WebView2-";
    if (!folder_name.starts_with(prefix)) return std::nullopt;
    const std::string_view digits = folder_name.substr(prefix.size());
    // A leading zero would name the same process as another folder; such a name was not written
    // by this program.
    if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
    // At most ten digits get here, so the sum cannot overflow 64 bits; the check after the loop
    // then refuses ten-digit values above 4294967295. A lone "0" is accepted as 0.
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<unsigned long>(value);
}

}  // namespace harrow
