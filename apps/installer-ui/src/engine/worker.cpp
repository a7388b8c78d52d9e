/*
 * Wraps a run so that it executes on a detached thread, passes its progress to the sink as it
 * comes, and turns its result or a standard exception into the final report.
 */
#include "engine/worker.h"

#include <exception>
#include <string>

#include "engine/detached_thread.h"

namespace harrow {

void start_worker(std::string_view what, std::shared_ptr<RunSink> sink,
                  std::function<RunOutcome(const ProgressSink&)> body) {
    std::string name(what);
    // The name is an owned copy since the caller's view may not last as long as the thread. The
    // sink is copied rather than moved because the branch for a failed start still needs it.
    auto run = [name, sink, body = std::move(body)]() {
        RunOutcome outcome;
        try {
            outcome = body([&sink](std::uint8_t value) { sink->progress(value); });
        } catch (const std::exception& error) {
            // Nothing may escape a detached thread; the run still ends with exactly one report.
            outcome = std::unexpected(RunFailure{"The " + name + " run failed: " + error.what(), std::nullopt});
        }
        sink->finished(std::move(outcome));
    };
    if (auto started = start_detached_thread(std::move(run)); !started) {
        sink->finished(std::unexpected(
            RunFailure{"Could not start the " + name + " worker thread: " + started.error(), std::nullopt}));
    }
}

}  // namespace harrow
