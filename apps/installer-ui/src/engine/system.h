#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/os_path.h"
#include "common/result.h"

namespace harrow {

// How write_file treats a file that is already there.
enum class CreateMode {
    Truncate,  // create it, or empty an existing one
    NewOnly,   // fail when the name is taken
};

enum class Existence { Present, Absent };

// A started installation core. Owned by the worker that waits for it; the handle (Windows) or the
// child (POSIX) is released when the object goes.
class CoreProcess {
public:
    virtual ~CoreProcess() = default;
    // Does not block: nothing while the process runs, its exit code (read as a signed 32-bit value)
    // once it has ended. A failure carries the system error text.
    virtual Result<std::optional<std::int32_t>> exit_code() = 0;
};

// The operating system as the engine needs it. Failures carry the system error text:
// "<the system's message> (os error N)".
class System {
public:
    virtual ~System() = default;

    // Creates the directory and every missing ancestor; an existing directory is success, a file in
    // the way is a failure.
    virtual Result<void> create_directories(const OsPath& path) = 0;
    // Creates the file, writes the bytes and closes it; a failure at any of the three is a failure.
    virtual Result<void> write_file(const OsPath& path, std::string_view bytes, CreateMode mode) = 0;
    // Deletes a file; true when it is gone because of this call. Callers that clean up ignore it.
    virtual bool remove_file(const OsPath& path) = 0;
    // Whether something (a file or a directory) is there; a failed question (access denied, for
    // example) is a failure rather than a guess.
    virtual Result<Existence> exists(const OsPath& path) = 0;
    virtual Result<bool> is_directory(const OsPath& path) = 0;
    // The whole content of a small file, opened so that a writer may go on writing.
    virtual Result<std::string> read_shared(const OsPath& path) = 0;
    virtual OsPath temp_dir() = 0;
    virtual std::uint32_t process_id() = 0;

    // The program with the arguments appended verbatim, each after one space (Windows: the program
    // in double quotes starts the command line).
    virtual Result<std::unique_ptr<CoreProcess>> start(const OsPath& program, std::span<const std::string> args) = 0;
    // The same run with administrator rights, after the system's elevation prompt.
    virtual Result<std::unique_ptr<CoreProcess>> start_elevated(const OsPath& program,
                                                                std::span<const std::string> args) = 0;
    // Starts a program without arguments and lets it go: it is neither waited for nor watched.
    virtual Result<void> launch_detached(const OsPath& program) = 0;
};

// The system the program runs on: Win32 on Windows, POSIX elsewhere.
std::shared_ptr<System> make_native_system();

// The current thread's process-unique sequence number (1 for the first thread that asks). It
// keeps temporary file names of two runs apart, where the system's thread ids could be reused.
std::uint64_t current_thread_number();

// ERROR_ELEVATION_REQUIRED: Windows refuses a direct start of a program whose manifest asks for
// administrator rights (makensis gives every script without RequestExecutionLevel that manifest).
inline constexpr std::int64_t elevation_required_error = 740;

// Whether a failure text is the system error text for that code ("<message> (os error N)").
inline bool is_os_error(std::string_view failure, std::int64_t code) {
    return failure.ends_with(" (os error " + std::to_string(code) + ")");
}

// The message when an elevated start reports success but hands back no process to wait for.
inline constexpr std::string_view no_process_handle_message = "elevated installer did not return a process handle";

}  // namespace harrow
