#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace harrow {

// Why a run failed: the text shown to the user and, when the core ran to its end, its exit code.
struct RunFailure {
    std::string message;
    std::optional<std::int32_t> exitCode;
    bool operator==(const RunFailure&) const = default;
};

using RunOutcome = std::expected<void, RunFailure>;

// Where a worker reports. Both calls come on the worker thread; `finished` comes exactly once and
// last.
class RunSink {
public:
    virtual ~RunSink() = default;
    virtual void progress(std::uint8_t value) = 0;
    virtual void finished(RunOutcome outcome) = 0;
};

}  // namespace harrow
