/*
 * Turns the text of the failure switch into a FailSwitch value that tells the runtime what to
 * simulate. Empty text gives the default, which is no failure. Two forms are whole words. The
 * others are a name, a colon and arguments: a hex code for the creation failures, two decimal
 * counts for the process failure. Parsing is strict, so text that does not fit comes back as an
 * error quoting the whole input, not as a run without a failure.
 */
#include "fail_switch.h"

#include <charconv>
#include <optional>
#include <string>

namespace standin {
namespace {

// "0x" and one to eight hex digits: an HRESULT as tests write it.
std::optional<std::int32_t> parse_hresult(std::string_view text) {
    // Three to ten characters means one to eight digits, so the value cannot exceed 32 bits.
    if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data() + 2, end, value, 16);
    // Requiring the parse to stop at the end refuses trailing text such as "0x12G".
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    // HRESULTs are signed and failures have the top bit set: 0x80004005 becomes -2147467259.
    return static_cast<std::int32_t>(value);
}

std::optional<int> parse_count(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    if (text.empty() || error != std::errc() || stop != end || value < 0) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

harrow::Result<FailSwitch> parse_fail_switch(std::string_view text) {
    const auto refuse = [&] {
        return harrow::fail("HARROW_STANDIN_FAIL '" + std::string(text) + "' is not understood");
    };
    FailSwitch result;
    if (text.empty()) {
        return result;
    }
    if (text == "environment-never") {
        result.kind = FailSwitch::Kind::EnvironmentNever;
        return result;
    }
    if (text == "controller-never") {
        result.kind = FailSwitch::Kind::ControllerNever;
        return result;
    }
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        return refuse();
    }
    const std::string_view name = text.substr(0, colon);
    const std::string_view rest = text.substr(colon + 1);
    if (name == "process-failed") {
        const auto second = rest.find(':');
        if (second == std::string_view::npos) {
            return refuse();
        }
        auto kind = parse_count(rest.substr(0, second));
        auto times = parse_count(rest.substr(second + 1));
        // Kind 0 is accepted, but zero times is refused because it would simulate nothing.
        if (!kind || !times || *times == 0) {
            return refuse();
        }
        result.kind = FailSwitch::Kind::ProcessFailed;
        result.processKind = *kind;
        result.times = *times;
        return result;
    }
    auto code = parse_hresult(rest);
    if (!code) {
        return refuse();
    }
    result.code = *code;
    if (name == "export") {
        result.kind = FailSwitch::Kind::Export;
    } else if (name == "environment") {
        result.kind = FailSwitch::Kind::Environment;
    } else if (name == "controller") {
        result.kind = FailSwitch::Kind::Controller;
    } else {
        return refuse();
    }
    return result;
}

}  // namespace standin
