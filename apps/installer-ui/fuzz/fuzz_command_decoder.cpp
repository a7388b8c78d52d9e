#include <cstddef>
#include <cstdint>
#include <string_view>

#include "messages/command_decoder.h"
#include "messages/event_writer.h"

// Any text must be decoded or refused, never crash; what is accepted must survive being echoed
// back to the page in an event.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto command = harrow::decode_command(text)) {
        if (auto* browse = std::get_if<harrow::command::Browse>(&*command)) {
            (void)harrow::event_json(harrow::host_event::PathSelected{browse->target, browse->current});
        }
    }
    return 0;
}
