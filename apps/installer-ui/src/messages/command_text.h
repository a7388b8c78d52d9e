#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace harrow {

// A command text made fit for nlohmann's grammar without changing what the command rules decide.
// The grammar refuses two values that the rules ignore wherever nothing reads them: a number
// beyond the range of a double ({"x":1e400}) and an escaped unpaired surrogate ("\ud800", which the
// page's JSON.stringify writes for pasted text holding one). Every well-formed number becomes 0 (no
// command reads a number's value) and every unpaired surrogate escape becomes \uFFFD. Everything
// else is copied byte for byte, so a text that breaks the grammar in any other way still breaks it
// at the same place.
struct CommandText {
    std::string text;
    // The strings, keys included, counted from 0 in the order they stand in the text, that held an
    // unpaired surrogate: such a string is no Unicode text, so a field that needs one refuses it.
    std::vector<std::size_t> unpairedStrings;
};

CommandText command_text_for_parsing(std::string_view text);

}  // namespace harrow
