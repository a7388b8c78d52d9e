#include "engine/core_log.h"

#include <charconv>

namespace harrow {

namespace {

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::optional<int> reported_exit_code(std::string_view log) {
    // A finished log ends with its line break; without one the last line may be cut short.
    if (!log.ends_with('\n')) return std::nullopt;
    log.remove_suffix(1);
    if (log.ends_with('\r')) log.remove_suffix(1);
    const std::size_t start = log.rfind('\n');
    std::string_view line = start == std::string_view::npos ? log : log.substr(start + 1);
    const std::size_t at = line.find(kCoreEndedLine);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view number = line.substr(at + kCoreEndedLine.size());
    // The core's own codes are small; anything longer is not its report.
    if (!all_digits(number) || number.size() > 9) return std::nullopt;
    int value = 0;
    std::from_chars(number.data(), number.data() + number.size(), value);
    return value;
}

std::optional<unsigned long> run_number_of(std::string_view name, std::string_view prefix) {
    constexpr std::string_view suffix = ".status.log";
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
        return std::nullopt;
    std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (!all_digits(digits) || digits.size() > 9) return std::nullopt;
    unsigned long value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

}  // namespace harrow
