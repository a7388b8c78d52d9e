#pragma once

#include <memory>
#include <string>

#include "common/os_path.h"
#include "engine/system.h"
#include "host/shell.h"
#include "messages/host_event.h"

namespace harrow {

// What the loop keeps. Touched only on the UI thread, so nothing here needs a lock.
struct HostState {
    Shell& shell;                    // the window, the web view and the loop handle
    std::shared_ptr<System> system;  // handed to each worker
    std::string installDir;          // from the launch options, then each accepted install
    OsPath installerPath;
    bool webView = true;  // false once released: events to the page are dropped from then on
    bool busy = false;
    bool uninstall = false;
    bool freshInstall = true;
    bool launchAfter = false;
};

void dispatch_event(HostState& state, AppEvent event);

// The window's close request (Alt+F4, the taskbar's Close) is the page's close.
void dispatch_close_request(HostState& state);

void close_installer(HostState& state);

void send_event(HostState& state, const HostEvent& event);

}  // namespace harrow
