#pragma once

#include <string_view>

#include "messages/ui_command.h"

namespace harrow {

class CommandSink {
public:
    virtual ~CommandSink() = default;
    virtual bool post(UiCommand command) = 0;  // false once the loop has ended
};

// Decodes one posted text and hands an accepted command on; a rejected one is dropped without a
// trace, as is a command that finds the loop gone.
void handle_page_message(std::string_view text, CommandSink& sink);

}  // namespace harrow
