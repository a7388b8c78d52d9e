#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/os_path.h"
#include "common/result.h"
#include "host/app_event.h"

namespace harrow {

// A handle on the event loop that any thread may use. Events from one sender arrive in the order
// posted, through the same first-in, first-out queue as the page's commands.
class EventSender {
public:
    virtual ~EventSender() = default;
    virtual bool post(AppEvent event) = 0;  // false once the loop has ended; callers ignore it
};

// What the host needs from the window, the web view and the loop. UI thread only.
class Shell {
public:
    virtual ~Shell() = default;
    virtual void minimize() = 0;
    virtual void begin_drag() = 0;
    // Modal, owned by the window. The chosen folder as UTF-8 text; nothing when cancelled or failed.
    virtual std::optional<std::string> pick_folder(std::string_view title, const std::optional<OsPath>& start) = 0;
    virtual void evaluate_script(std::string_view script) = 0;  // fire and forget; nothing once released
    virtual void release_web_view() = 0;
    virtual void exit_loop(int code) = 0;  // the loop stops after the current event
    virtual std::shared_ptr<EventSender> sender() = 0;
};

// What the start-up sequence hands the web view.
struct WebViewSetup {
    OsPath dataFolder;
    std::string_view document;    // the built-in page, loaded unchanged from memory
    std::string_view ipcScript;   // defines window.ipc before any page script
    std::string bootScript;       // defines the boot global before any page script
    std::function<void(std::string_view text)> onMessage;  // each posted string, UTF-8, UI thread
};

// A platform adds the start-up steps and the loop to the shell.
class Platform : public Shell {
public:
    // Creates the event loop and the hidden window. The error is the shell's own text.
    virtual Result<void> create_window() = 0;
    virtual void centre_window() = 0;
    // Where the per-start web data folder goes (LOCALAPPDATA or the temporary folder on Windows).
    virtual OsPath web_data_base() = 0;
    // The error is the web view's own text.
    virtual Result<void> create_web_view(const WebViewSetup& setup) = 0;
    virtual void release_window() = 0;  // start-up failed: the hidden window goes, nothing was shown
    virtual void show_window() = 0;     // show, and bring to the foreground when not already there
    // Runs until exit_loop; calls on_event for every AppEvent and on_close_request for the window's
    // close request (the system close command, Alt+F4). Returns the exit code.
    virtual int run_loop(const std::function<void(AppEvent)>& on_event,
                         const std::function<void()>& on_close_request) = 0;
};

}  // namespace harrow
