#include "engine/browse_start.h"
#include "engine/install_run.h"
#include "engine/launch.h"
#include "engine/uninstall_run.h"
#include "engine/validation.h"
#include "host/host_state.h"
#include "host/run_reporter.h"
#include "messages/event_writer.h"
#include "messages/page_scripts.h"

namespace harrow {
namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Clang 16 does not yet deduce an aggregate's template arguments from its initialisers.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

void browse(HostState& state, const app_event::Browse& e) {
    const char* title = e.target == BrowseTarget::Install ? "Select the program installation location"
                                                          : "Select the application directory";
    auto start = nearest_existing_directory(*state.system, e.current);
    if (auto chosen = state.shell.pick_folder(title, start)) {
        send_event(state, host_event::PathSelected{e.target, std::move(*chosen)});
    }
}

void install(HostState& state, const app_event::Install& e) {
    if (state.busy || state.uninstall) return;
    // One form of the directories from here on: what validation judged is what the core receives
    // and where the application is started from afterwards.
    NormalisedRequest request = normalise_request(e.request);
    if (auto refusal = validate_request(*state.system, request, state.freshInstall)) {
        send_event(state, host_event::ValidationError{refusal->field, refusal->code});
        return;
    }
    state.installDir = request.installDir;
    state.launchAfter = request.launchAfter;
    state.busy = true;
    // The page must hear of the start before the worker can report any progress.
    send_event(state, host_event::InstallStarted{});
    start_install_worker(state.system, state.installerPath, std::move(request),
                         std::make_shared<RunReporter>(state.shell.sender()));
}

void uninstall(HostState& state, const app_event::Uninstall& e) {
    if (state.busy || !state.uninstall) return;
    state.busy = true;
    send_event(state, host_event::InstallStarted{});
    start_uninstall_worker(state.system, state.installerPath, state.installDir, e.request.deleteAppData,
                           std::make_shared<RunReporter>(state.shell.sender()));
}

// Starts the application and closes on success; a failed start is told to the page, which stays.
void launch_and_close(HostState& state) {
    auto started = launch_application(*state.system, state.installDir);
    if (started) {
        close_installer(state);
    } else {
        send_event(state, host_event::LaunchFailed{std::move(started.error())});
    }
}

void run_finished(HostState& state, app_event::RunFinished& e) {
    state.busy = false;
    if (!e.outcome) {
        send_event(state, host_event::InstallFailed{e.outcome.error().exitCode, std::move(e.outcome.error().message)});
    } else if (state.launchAfter) {
        launch_and_close(state);
    } else {
        send_event(state, host_event::InstallFinished{false});
    }
}

void finish(HostState& state, const app_event::Finish& e) {
    if (state.busy) return;
    if (!e.launch || state.uninstall) {
        close_installer(state);
    } else {
        launch_and_close(state);
    }
}

}  // namespace

void dispatch_event(HostState& state, AppEvent event) {
    std::visit(Overloaded{
                   [&](app_event::Minimize&) { state.shell.minimize(); },
                   [&](app_event::DragWindow&) { state.shell.begin_drag(); },
                   [&](app_event::Close&) { dispatch_close_request(state); },
                   [&](app_event::Browse& e) { browse(state, e); },
                   [&](app_event::Install& e) { install(state, e); },
                   [&](app_event::Uninstall& e) { uninstall(state, e); },
                   [&](app_event::Progress& e) { send_event(state, host_event::Progress{e.value}); },
                   [&](app_event::RunFinished& e) { run_finished(state, e); },
                   [&](app_event::Finish& e) { finish(state, e); },
               },
               event);
}

void dispatch_close_request(HostState& state) {
    // A run cannot be abandoned halfway: the window stays until the core has finished.
    if (!state.busy) close_installer(state);
}

void close_installer(HostState& state) {
    if (state.webView) {
        state.webView = false;
        state.shell.release_web_view();
    }
    state.shell.exit_loop(0);
}

void send_event(HostState& state, const HostEvent& event) {
    if (!state.webView) return;
    state.shell.evaluate_script(bridge_script(event_json(event)));
}

}  // namespace harrow
