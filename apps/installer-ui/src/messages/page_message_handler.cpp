/*
 * Passes page text through decode_command and moves an accepted command into the sink.
 */
#include "messages/page_message_handler.h"

#include "messages/command_decoder.h"

namespace harrow {

void handle_page_message(std::string_view text, CommandSink& sink) {
    if (auto command = decode_command(text)) (void)sink.post(std::move(*command));
}

}  // namespace harrow
