#pragma once
// The table of directory pairs that every program is run against (apps/nsis-core/tests), read
// the same way by the front end's unit test and by the runner of the NSIS programs.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/path_rules.h"
#include "common/utf.h"
#include "engine/text.h"

namespace harrow::testing {

struct DirectoryCase {
    std::string name, install, resource, engine, core, setup, recordedInstall, recordedResource;
};

// "{U+00A0}" is that character, "{text*N}" the text N times.
inline std::string expand_case_text(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t close = text.find('}', i);
        if (text[i] != '{' || close == std::string::npos) {
            out += text[i++];
            continue;
        }
        std::string inner = text.substr(i + 1, close - i - 1);
        if (inner.starts_with("U+")) {
            append_utf8(out, static_cast<char32_t>(std::stoul(inner.substr(2), nullptr, 16)));
        } else {
            std::size_t star = inner.rfind('*');
            for (int n = std::stoi(inner.substr(star + 1)); n > 0; --n) out += inner.substr(0, star);
        }
        i = close + 1;
    }
    return out;
}

// A directory as the setup reads what a person typed: trimmed, with backslashes.
inline std::string normalised_case_text(const std::string& text) {
    return backslash_form(trim_white_space(text), PathStyle::Windows);
}

// The directory a recorded column stands for: "=" is the given one, normalised, without trailing
// separators.
inline std::string expected_record(const std::string& expected, const std::string& given) {
    if (expected != "=") return expected;
    std::string text = normalised_case_text(given);
    while (text.ends_with('\\')) text.pop_back();
    return text;
}

inline std::vector<DirectoryCase> read_directory_cases(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<DirectoryCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.starts_with('#')) continue;
        if (line.ends_with('\r')) line.pop_back();
        std::vector<std::string> fields;
        std::istringstream columns(line);
        for (std::string field; std::getline(columns, field, '\t');) fields.push_back(expand_case_text(field));
        while (fields.size() < 8) fields.emplace_back();
        cases.push_back({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7]});
    }
    return cases;
}

}  // namespace harrow::testing
