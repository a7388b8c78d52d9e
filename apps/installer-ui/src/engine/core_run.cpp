#include "engine/core_run.h"

#include <algorithm>
#include <thread>

#include "common/utf.h"
#include "engine/browse_start.h"
#include "engine/status_file.h"

namespace harrow {

bool needs_elevation(System& system, std::string_view directory) {
    auto existing = nearest_existing_directory(system, directory);
    if (!existing) return true;
    std::string name = ".corvane-install-write-test-" + std::to_string(system.process_id()) + '-' +
                       std::to_string(current_thread_number());
    OsPath probe = *existing / utf8_to_path(name);
    bool written = system.write_file(probe, "Corvane Launcher", CreateMode::NewOnly).has_value();
    // Deleted in every case, also after a failed creation: a name left by an earlier run must not
    // make the next probe fail for ever.
    bool removed = system.remove_file(probe);
    return !written || !removed;
}

Result<std::unique_ptr<CoreProcess>> start_core(System& system, const OsPath& program,
                                                std::span<const std::string> args, std::string_view probeDirectory) {
    if (needs_elevation(system, probeDirectory)) return system.start_elevated(program, args);
    auto started = system.start(program, args);
    // The probe found the folder writable, yet the core itself demands administrator rights: the
    // elevated start is what would have been needed, so it is tried once.
    if (!started && is_os_error(started.error(), elevation_required_error)) return system.start_elevated(program, args);
    return started;
}

RunOutcome wait_for_core(System& system, CoreProcess& process, const OsPath& statusPath, const ProgressSink& sink,
                         std::chrono::milliseconds pollInterval) {
    std::uint8_t last = 0;
    for (;;) {
        // The core rewrites the file at any moment: a half-written content fails to decode or to
        // parse and is simply picked up on a later pass.
        if (auto content = read_status_file(system, statusPath)) {
            if (auto number = parse_progress_number(*content); number && *number != last) {
                last = *number;
                if (sink) sink(std::min<std::uint8_t>(*number, 99));
            }
        }
        auto ended = process.exit_code();
        if (!ended) return std::unexpected(RunFailure{ended.error(), std::nullopt});
        if (*ended) {
            if (**ended == 0) return {};
            return std::unexpected(RunFailure{std::string(core_error_message), **ended});
        }
        std::this_thread::sleep_for(pollInterval);
    }
}

}  // namespace harrow
