/*
 * Gives the wire name that event_json writes as "target".
 */
#include "messages/ui_command.h"

namespace harrow {

const char* browse_target_name(BrowseTarget target) {
    return target == BrowseTarget::Install ? "install" : "resource";
}

}  // namespace harrow
