#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace harrow {

// A product version as Windows keeps it in a program's version resource: four numbers of 0 to
// 65535. The setup compares its own with the one an installation recorded before it replaces
// anything, so that an older setup never quietly takes the place of a newer version.
using ProductVersion = std::array<std::uint16_t, 4>;

// "1", "1.5", "1.5.0" or "1.5.0.7": decimal numbers without sign or spaces, a missing field being
// 0. Nothing for anything else ("", "1.", "1..2", "v1.5", "1.5.0-beta", a fifth field, a field
// over 65535): a version that cannot be read is not guessed at.
std::optional<ProductVersion> parse_product_version(std::string_view text);

// How this setup's version stands against the installed one.
enum class VersionStanding { Older, Same, Newer, Unreadable };

VersionStanding compare_to_installed(std::string_view mine, std::string_view installed);

}  // namespace harrow
