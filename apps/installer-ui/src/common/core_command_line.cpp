/*
 * Splits a process command line into the program name and its arguments, then sorts the arguments
 * into flags, keyed values, two rest-of-line directories and leftovers. Parsing is one
 * left-to-right scan in which each branch moves the index past what it consumed or ends the loop.
 * Nothing is reported as an error: malformed pieces land in the unexpected list, so callers have
 * to look there.
 */
#include "common/core_command_line.h"

namespace harrow {

CoreCommandLine parse_core_command_line(std::string_view text) {
    CoreCommandLine parsed;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        std::string_view rest = text.substr(i);
        if (rest.starts_with("_?=")) {
            // NSIS takes everything after "_?=" as the directory, spaces included.
            parsed.runInPlaceDir = std::string(rest.substr(3));
            break;
        }
        // Must precede the general "/KEY=value" handling, which would cut the directory at its
        // first space. The match is case-sensitive, so "/d=x" becomes an ordinary value under "d".
        if (rest.starts_with("/D=")) {
            parsed.installDir = std::string(rest.substr(3));
            break;
        }
        std::size_t end = rest.find_first_of(" \t");
        std::string_view token = rest.substr(0, end);
        if (!token.starts_with('/')) {
            parsed.unexpected.emplace_back(token);
            i += token.size();
            continue;
        }
        std::size_t equals = token.find('=');
        if (equals == std::string_view::npos) {
            // Repeated flags collapse into one set entry, whereas a repeated key keeps its last
            // value.
            parsed.flags.emplace(token.substr(1));
            i += token.size();
            continue;
        }
        std::string key(token.substr(1, equals - 1));
        std::size_t valueStart = i + equals + 1;
        // Looks in the whole text, not the token, because the token already stops at the first
        // blank, possibly inside the quotes. For `/K="a b"` at index 0, valueStart is 3 and close
        // is 7, giving the three characters `a b`.
        if (valueStart < text.size() && text[valueStart] == '"') {
            std::size_t close = text.find('"', valueStart + 1);
            if (close == std::string_view::npos) {
                parsed.unexpected.emplace_back(text.substr(i));
                break;
            }
            parsed.values[key] = std::string(text.substr(valueStart + 1, close - valueStart - 1));
            i = close + 1;
            // A closing quote must end the argument; anything glued to it is a malformed argument.
            if (i < text.size() && text[i] != ' ' && text[i] != '\t') {
                std::size_t junkEnd = text.find_first_of(" \t", i);
                parsed.unexpected.emplace_back(
                    text.substr(i, junkEnd == std::string_view::npos ? text.npos : junkEnd - i));
                i = junkEnd == std::string_view::npos ? text.size() : junkEnd;
            }
        } else {
            parsed.values[key] = std::string(token.substr(equals + 1));
            i += token.size();
        }
    }
    return parsed;
}

std::string_view arguments_of_command_line(std::string_view commandLine) {
    std::size_t end = 0;
    if (commandLine.starts_with('"')) {
        end = commandLine.find('"', 1);
        // An unclosed quote makes the whole line the program name, leaving no arguments.
        end = end == std::string_view::npos ? commandLine.size() : end + 1;
    } else {
        end = commandLine.find_first_of(" \t");
        if (end == std::string_view::npos) end = commandLine.size();
    }
    std::string_view rest = commandLine.substr(end);
    while (rest.starts_with(' ') || rest.starts_with('\t')) rest.remove_prefix(1);
    return rest;
}

}  // namespace harrow
