#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "engine/run_outcome.h"
#include "messages/ui_command.h"

namespace harrow {

// The user events of the event loop: the page's commands and the worker's two reports.
namespace app_event {
using Minimize = command::Minimize;
using DragWindow = command::DragWindow;
using Close = command::Close;
using Browse = command::Browse;
using Install = command::Install;
using Uninstall = command::Uninstall;
struct Progress {
    std::uint8_t value = 0;
};
struct RunFinished {
    RunOutcome outcome;
};
using Finish = command::Finish;
}  // namespace app_event

using AppEvent = std::variant<app_event::Minimize, app_event::DragWindow, app_event::Close, app_event::Browse,
                              app_event::Install, app_event::Uninstall, app_event::Progress,
                              app_event::RunFinished, app_event::Finish>;

AppEvent to_app_event(UiCommand command);

}  // namespace harrow
