#include "engine/worker.h"

#include <exception>
#include <string>
#include <system_error>
#include <thread>

namespace harrow {

void start_worker(std::string_view what, std::shared_ptr<RunSink> sink,
                  std::function<RunOutcome(const ProgressSink&)> body) {
    std::string name(what);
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
    try {
        std::thread(std::move(run)).detach();
    } catch (const std::system_error& error) {
        sink->finished(std::unexpected(
            RunFailure{"Could not start the " + name + " worker thread: " + error.what(), std::nullopt}));
    }
}

}  // namespace harrow
