#include "messages/command_text.h"

#include <optional>

namespace harrow {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The characters a number token is made of. Outside strings, a run of them is either one number or
// no valid JSON at all: the only other place they stand is the 'e' of true and false, alone.
bool is_number_character(char c) {
    return is_digit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// RFC 8259: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
bool is_json_number(std::string_view t) {
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t from = i;
        while (i < t.size() && is_digit(t[i])) ++i;
        return i > from;
    };
    if (i < t.size() && t[i] == '-') ++i;
    if (i < t.size() && t[i] == '0') {
        ++i;
    } else if (!digits()) {
        return false;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == t.size();
}

// The UTF-16 unit of a "\uXXXX" escape at `at`, when one stands there whole.
std::optional<char16_t> escaped_unit(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    char16_t unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const char c = text[i];
        int value;
        if (is_digit(c)) {
            value = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            value = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            value = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        unit = static_cast<char16_t>(unit * 16 + value);
    }
    return unit;
}

bool is_high_surrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

CommandText command_text_for_parsing(std::string_view text) {
    CommandText result;
    result.text.reserve(text.size());
    std::size_t strings = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (is_number_character(c)) {
            std::size_t end = i;
            while (end < text.size() && is_number_character(text[end])) ++end;
            const std::string_view run = text.substr(i, end - i);
            result.text += is_json_number(run) ? std::string_view("0") : run;
            i = end;
            continue;
        }
        result.text += c;
        ++i;
        if (c != '"') continue;
        // A string, to its closing quote or the end of the text.
        const std::size_t ordinal = strings++;
        bool unpaired = false;
        while (i < text.size() && text[i] != '"') {
            if (text[i] != '\\') {
                result.text += text[i++];
                continue;
            }
            const std::optional<char16_t> unit = escaped_unit(text, i);
            if (!unit) {
                // Another escape, or a broken one that the grammar refuses as it stands.
                result.text += text.substr(i, 2);
                i += 2;
                continue;
            }
            if (is_high_surrogate(*unit)) {
                if (auto next = escaped_unit(text, i + 6); next && is_low_surrogate(*next)) {
                    result.text += text.substr(i, 12);
                    i += 12;
                    continue;
                }
            }
            if (is_high_surrogate(*unit) || is_low_surrogate(*unit)) {
                result.text += "\\uFFFD";
                unpaired = true;
            } else {
                result.text += text.substr(i, 6);
            }
            i += 6;
        }
        if (unpaired) result.unpairedStrings.push_back(ordinal);
        if (i < text.size()) result.text += text[i++];
    }
    return result;
}

}  // namespace harrow
