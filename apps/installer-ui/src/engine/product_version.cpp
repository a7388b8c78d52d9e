#include "engine/product_version.h"

namespace harrow {

std::optional<ProductVersion> parse_product_version(std::string_view text) {
    ProductVersion version{};
    std::size_t field = 0;
    std::size_t at = 0;
    while (true) {
        // True only after a fourth dot, so "1.2.3.4." and a fifth field both end here.
        if (field == version.size()) return std::nullopt;
        std::uint32_t value = 0;
        std::size_t digits = 0;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
            value = value * 10 + static_cast<std::uint32_t>(text[at] - '0');
            // Tested after each digit, so value never exceeds 655359 and cannot wrap, however many
            // digits follow.
            if (value > 0xFFFF) return std::nullopt;
        }
        if (digits == 0) return std::nullopt;
        version[field++] = static_cast<std::uint16_t>(value);
        if (at == text.size()) return version;
        if (text[at] != '.') return std::nullopt;
        ++at;
    }
}

VersionStanding compare_to_installed(std::string_view mine, std::string_view installed) {
    const auto own = parse_product_version(mine);
    const auto other = parse_product_version(installed);
    if (!own || !other) return VersionStanding::Unreadable;
    if (*own < *other) return VersionStanding::Older;
    if (*own > *other) return VersionStanding::Newer;
    return VersionStanding::Same;
}

}  // namespace harrow
