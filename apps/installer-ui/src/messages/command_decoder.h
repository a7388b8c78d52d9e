#pragma once

#include <optional>
#include <string_view>

#include "messages/ui_command.h"

namespace harrow {

// Strict: anything but one well-formed command is rejected as a whole, and why is never needed.
std::optional<UiCommand> decode_command(std::string_view text);

}  // namespace harrow
