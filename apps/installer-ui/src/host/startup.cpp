/*
 * Takes the program from its arguments to a running event loop. Options are parsed and checked
 * before a window exists, so a bad command line costs nothing to undo; then come the window, the
 * web view and the loop. Each stage reports failure as a value, which is turned into a line on
 * standard error and an exit code. Page messages and worker reports reach the loop through one
 * sender, and the loop hands them to a state object that lives on this stack.
 */
#include "host/startup.h"

#include <cstdio>

#include "common/utf.h"
#include "host/host_state.h"
#include "messages/page_message_handler.h"
#include "messages/page_scripts.h"
#include "options/installer_settings.h"
#include "page_assets.h"

namespace harrow {
namespace {

// The return value is the process exit code, so callers can return the call itself.
int report_startup_error(const std::string& message) {
    std::string line = message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return 2;
}

// A directory, a missing file and a path that cannot be asked about all fail.
bool is_existing_file(System& system, const OsPath& path) {
    auto exists = system.exists(path);
    if (!exists || *exists != Existence::Present) return false;
    auto directory = system.is_directory(path);
    return directory && !*directory;
}

// The page's commands go into the same queue as the workers' reports.
class LoopCommandSink final : public CommandSink {
public:
    explicit LoopCommandSink(std::shared_ptr<EventSender> sender) : sender_(std::move(sender)) {}
    bool post(UiCommand command) override { return sender_->post(to_app_event(std::move(command))); }

private:
    std::shared_ptr<EventSender> sender_;
};

// Everything after the window exists; a failure here leaves it hidden for the caller to release.
Result<void> build_page(Platform& platform, System& system, const InstallerSettings& settings) {
    auto json = settings_json(settings);
    if (!json) return fail("serializing installer settings failed: " + json.error());

    OsPath folder = web_data_folder(platform.web_data_base(), system.process_id());
    if (auto made = system.create_directories(folder); !made) {
        return fail("creating WebView2 data directory '" + path_to_utf8(folder) + "' failed: " + made.error());
    }

    // build_page returns long before the page sends anything. The callback holds the sink and the
    // sink holds the sender, both by shared pointer, so they last as long as the callback does.
    auto sink = std::make_shared<LoopCommandSink>(platform.sender());
    WebViewSetup setup{
        .dataFolder = folder,
        .document = assets::installer_html(),
        .ipcScript = ipc_init_script,
        .bootScript = boot_script(*json),
        .onMessage = [sink](std::string_view text) { handle_page_message(text, *sink); },
    };
    if (auto built = platform.create_web_view(setup); !built) {
        return fail("starting WebView2 failed: " + built.error());
    }
    return {};
}

}  // namespace

int run_installer(std::span<const NativeArg> args, Platform& platform, std::shared_ptr<System> system) {
    auto options = parse_launch_options(args);
    if (!options) return report_startup_error(options.error());
    // The probe borrows `system`, so it may only be called before the pointer is moved into the
    // state below.
    auto probe = [&system](const OsPath& path) { return is_existing_file(*system, path); };
    if (auto checked = check_launch_options(*options, probe); !checked) {
        return report_startup_error(checked.error());
    }
    InstallerSettings settings = build_settings(*options, logo_data_url());

    if (auto window = platform.create_window(); !window) {
        return report_startup_error("creating installer window failed: " + window.error());
    }
    platform.centre_window();
    // The window is still hidden here. It is released before the error is reported, and shown only
    // once the page has been built.
    if (auto page = build_page(platform, *system, settings); !page) {
        platform.release_window();
        return report_startup_error(page.error());
    }
    platform.show_window();

    // Both loop callbacks refer to this local, which is sound because run_loop blocks until the
    // loop ends. After the move `system` is empty and must not be used.
    HostState state{
        .shell = platform,
        .system = std::move(system),
        .installDir = options->installDir,
        .installerPath = *options->installerPath,
        .uninstall = options->uninstall,
        .freshInstall = options->freshInstall,
    };
    return platform.run_loop([&state](AppEvent event) { dispatch_event(state, std::move(event)); },
                             [&state] { dispatch_close_request(state); });
}

}  // namespace harrow
