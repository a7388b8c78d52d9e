/*
 * Widens a page command into an AppEvent by moving out its held alternative.
 */
#include "host/app_event.h"

namespace harrow {

AppEvent to_app_event(UiCommand command) {
    return std::visit([](auto&& c) -> AppEvent { return std::move(c); }, std::move(command));
}

}  // namespace harrow
