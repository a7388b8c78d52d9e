#pragma once

#include <string>
#include <vector>

#include "common/utf.h"
#include "options/launch_options.h"

namespace harrow::test {

// Arguments as the system would hand them over, written as UTF-8 literals.
inline std::vector<NativeArg> native_args(const std::vector<std::string>& texts) {
    std::vector<NativeArg> args;
    for (const auto& text : texts) args.push_back(utf8_to_path(text).native());
    return args;
}

}  // namespace harrow::test
