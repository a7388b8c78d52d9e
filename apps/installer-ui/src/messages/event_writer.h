#pragma once

#include <string>

#include "messages/host_event.h"

namespace harrow {

// Compact JSON with the members sorted by name.
std::string event_json(const HostEvent& event);

}  // namespace harrow
