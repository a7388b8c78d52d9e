/*
 * Runs the uninstallation core and turns what happened into one RunOutcome. The worker's body
 * calls run_uninstall, which normalises the directory, checks it and the status path, then starts
 * the core and waits for it. Once an exit code is known, verify_uninstall judges the run by that
 * code, the status file and the disk together, so exit code 0 alone is not success. Failures
 * before that point carry no exit code.
 */
#include "engine/uninstall_run.h"

#include "common/utf.h"
#include "engine/core_arguments.h"
#include "engine/normalised_request.h"
#include "engine/status_file.h"
#include "engine/text.h"
#include "engine/worker.h"
#include "options/launch_options.h"

namespace harrow {

RunOutcome verify_uninstall(System& system, std::int32_t exitCode, const OsPath& statusPath,
                            std::string_view installDir) {
    // No status text counts as empty text, which fails the "100" test and ends in the unconfirmed
    // message. The string must outlive the view trimmed from it below.
    std::string status = read_status_file(system, statusPath).value_or(std::string());
    std::string_view text = trim_white_space(status);
    if (exitCode == 0 && text == "100") {
        // Looked for in this order; the first one found is the one reported.
        for (const char* name : {"Harrow Launcher.exe", "uninstall.exe"}) {
            OsPath path = utf8_to_path(installDir) / utf8_to_path(name);
            std::string shown = path_to_utf8(path);
            auto found = system.exists(path);
            // When presence cannot be determined the run fails too. The exit code stays 0 in these
            // failures because the core itself reported success.
            if (!found) return std::unexpected(RunFailure{"Could not verify '" + shown + "': " + found.error(), 0});
            if (*found == Existence::Present) {
                return std::unexpected(RunFailure{"Uninstallation left '" + shown + "' on disk", 0});
            }
        }
        return {};
    }
    // The prefix is six characters long: "error:disk full" with exit code 2 becomes the message
    // "disk full" with code 2. This is also reached with exit code 0 when the text is not "100".
    if (text.starts_with("error:")) return std::unexpected(RunFailure{std::string(text.substr(6)), exitCode});
    return std::unexpected(RunFailure{std::string(unconfirmed_uninstall_message), exitCode});
}

RunOutcome run_uninstall(System& system, const OsPath& uninstallerPath, std::string_view givenDir, bool deleteAppData,
                         const ProgressSink& progress) {
    // NSIS refuses "_?=C:/x" before any of its script runs; it gets the backslash form.
    std::string installDir = normalise_uninstall_directory(givenDir);
    RunStatusFile status(system, "corvane-uninstaller");
    const OsPath& statusPath = status.path();
    std::string statusText = path_to_utf8(statusPath);

    RunOutcome outcome;
    // The first failing check decides the message, and the core is started only when all three
    // pass.
    if (auto valid = check_uninstall_directory(installDir); !valid) {
        outcome = std::unexpected(RunFailure{valid.error(), std::nullopt});
    } else if (auto safe = check_argument_value("status file path", statusText); !safe) {
        outcome = std::unexpected(RunFailure{safe.error(), std::nullopt});
    } else if (auto plain = check_argument_value("installation directory", installDir); !plain) {
        outcome = std::unexpected(RunFailure{plain.error(), std::nullopt});
    } else {
        std::vector<std::string> args = build_uninstall_arguments(statusText, deleteAppData, installDir);
        auto process = start_core(system, uninstallerPath, args, installDir);
        if (!process) {
            outcome = std::unexpected(RunFailure{process.error(), std::nullopt});
        } else {
            RunOutcome waited = wait_for_core(system, **process, statusPath, progress);
            // A core that ran to its end is judged by the removal itself; the wait's own message
            // about a non-zero exit code is dropped.
            if (waited) {
                outcome = verify_uninstall(system, 0, statusPath, installDir);
            } else if (waited.error().exitCode) {
                // The code is passed on unchanged, so a non-zero one can never verify as success;
                // it only selects between the core's own error text and the unconfirmed message.
                outcome = verify_uninstall(system, *waited.error().exitCode, statusPath, installDir);
            } else {
                outcome = waited;
            }
        }
    }
    return outcome;
}

void start_uninstall_worker(std::shared_ptr<System> system, OsPath installerPath, std::string installDir,
                            bool deleteAppData, std::shared_ptr<RunSink> sink) {
    // The closure owns the system and both paths because run_uninstall takes them by reference or
    // view, and the caller may have returned long before the run ends.
    start_worker("uninstallation", std::move(sink),
                 [system = std::move(system), installerPath = std::move(installerPath),
                  installDir = std::move(installDir), deleteAppData](const ProgressSink& progress) {
                     return run_uninstall(*system, installerPath, installDir, deleteAppData, progress);
                 });
}

}  // namespace harrow
