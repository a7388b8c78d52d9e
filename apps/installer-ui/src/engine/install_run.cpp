/*
 * Carries one installation from request to outcome. run_install claims a status file, checks the
 * three values that reach the core's command line, builds the arguments, starts the core and waits
 * for it while progress goes to the sink. The start_install_worker overloads hand that same run to
 * start_worker; the one given the page's raw request normalises it first, still on the caller's
 * thread.
 */
#include "engine/install_run.h"

#include "common/utf.h"
#include "engine/core_arguments.h"
#include "engine/status_file.h"
#include "engine/worker.h"

namespace harrow {

RunOutcome run_install(System& system, const OsPath& installerPath, const NormalisedRequest& request,
                       const ProgressSink& progress) {
    // Declared ahead of the process, so it is destroyed after it: the file is deleted once the
    // wait is over, and also on the early return below.
    RunStatusFile status(system, "corvane-installer");
    const OsPath& statusPath = status.path();
    std::string statusText = path_to_utf8(statusPath);

    // An update does not validate the resource directory, so every value is checked here, just
    // before it would reach the core's command line.
    for (auto [what, value] : {std::pair{"installation directory", std::string_view(request.installDir)},
                               std::pair{"resource directory", std::string_view(request.resourceDir)},
                               std::pair{"status file path", std::string_view(statusText)}}) {
        if (auto checked = check_argument_value(what, value); !checked) {
            return std::unexpected(RunFailure{checked.error(), std::nullopt});
        }
    }

    std::vector<std::string> args = build_install_arguments(request, statusText);
    RunOutcome outcome;
    if (auto process = start_core(system, installerPath, args, request.installDir)) {
        outcome = wait_for_core(system, **process, statusPath, progress);
    } else {
        outcome = std::unexpected(RunFailure{process.error(), std::nullopt});
    }
    return outcome;
}

void start_install_worker(std::shared_ptr<System> system, OsPath installerPath, NormalisedRequest request,
                          std::shared_ptr<RunSink> sink) {
    // The lambda owns the path and the request and shares the system, because run_install takes
    // references only and the caller may have returned before the worker gets to them.
    start_worker("installation", std::move(sink),
                 [system = std::move(system), installerPath = std::move(installerPath), request = std::move(request)](
                     const ProgressSink& progress) { return run_install(*system, installerPath, request, progress); });
}

void start_install_worker(std::shared_ptr<System> system, OsPath installerPath, const InstallRequest& request,
                          std::shared_ptr<RunSink> sink) {
    start_install_worker(std::move(system), std::move(installerPath), normalise_request(request), std::move(sink));
}

}  // namespace harrow
