// The JSON-lines record a test reads back (HARROW_STANDIN_LOG): one object per line, each with "what".
#pragma once

#include <nlohmann/json.hpp>

namespace standin {

// Appends and flushes one line; does nothing when HARROW_STANDIN_LOG is not set.
void write_log(const nlohmann::ordered_json& entry);

}  // namespace standin
