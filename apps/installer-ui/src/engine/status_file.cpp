/*
 * Names, reads and cleans up the file through which a run learns the core's status.
 * read_status_file fetches the bytes, lets decode_status_bytes choose the encoding by the leading
 * mark and trims the text; parse_progress_number accepts such text if it is a number.
 * RunStatusFile ties the file to a scope and deletes it at both ends.
 */
#include "engine/status_file.h"

#include "common/utf.h"
#include "engine/text.h"

namespace harrow {
namespace {

Result<std::string> decode_utf16le(std::string_view bytes) {
    if (bytes.size() % 2 != 0) return fail("Incomplete uninstaller status");
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        // The low byte comes first. Without the casts to unsigned char, a byte such as 0xE9 would
        // be sign-extended where char is signed and spoil the high byte.
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       (static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    // A high surrogate directly followed by a low one is skipped as a pair; any other surrogate,
    // including a high one at the very end, is refused before the conversion.
    for (std::size_t i = 0; i < units.size(); ++i) {
        char16_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            return fail("Invalid UTF-16 in the status file");
        }
    }
    return utf16_to_utf8(units);
}

}  // namespace

Result<std::string> decode_status_bytes(std::string_view bytes) {
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') return decode_utf16le(bytes.substr(2));
    if (!is_valid_utf8(bytes)) return fail("Invalid UTF-8 in the status file");
    return std::string(bytes);
}

Result<std::string> read_status_file(System& system, const OsPath& path) {
    auto bytes = system.read_shared(path);
    if (!bytes) return bytes;
    auto text = decode_status_bytes(*bytes);
    if (!text) return text;
    // Trimmed only after decoding, because a space in UTF-16 is two bytes.
    return std::string(trim_white_space(*text));
}

std::optional<std::uint8_t> parse_progress_number(std::string_view content) {
    if (content.starts_with('+')) content.remove_prefix(1);
    if (content.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : content) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Checked at each digit, so a long run of digits cannot overflow: "255" passes, "256"
        // stops here.
        if (value > 255) return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

OsPath status_file_path(System& system, std::string_view stem) {
    std::string name(stem);
    name += '-' + std::to_string(system.process_id()) + '-' + std::to_string(current_thread_number()) + ".status";
    return system.temp_dir() / utf8_to_path(name);
}

// Holds the system by reference, so the system must outlive this object.
RunStatusFile::RunStatusFile(System& system, std::string_view stem)
    : system_(system), path_(status_file_path(system, stem)) {
    system_.remove_file(path_);
}

RunStatusFile::~RunStatusFile() {
    // A failed deletion is never an error, and nothing may leave a destructor that can run while
    // an exception is already on its way out.
    try {
        system_.remove_file(path_);
    } catch (...) {
    }
}

}  // namespace harrow
