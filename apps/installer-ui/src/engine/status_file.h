#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/os_path.h"
#include "common/result.h"
#include "engine/system.h"

namespace harrow {

// The text of a status file's bytes: UTF-16LE after an FF FE mark, UTF-8 otherwise (a UTF-8 mark
// stays part of the text). Odd UTF-16 lengths, unpaired surrogates and invalid UTF-8 are failures.
Result<std::string> decode_status_bytes(std::string_view bytes);

// The status file's content: decoded and trimmed of surrounding white space. A missing or locked
// file is a failure like any other; callers treat every failure as "no status".
Result<std::string> read_status_file(System& system, const OsPath& path);

// A progress number: ASCII digits with one optional leading '+', leading zeros allowed, 0 to 255.
std::optional<std::uint8_t> parse_progress_number(std::string_view content);

// "<temp>/<stem>-<process id>-<thread number>.status"; unique per run.
OsPath status_file_path(System& system, std::string_view stem);

// The status file of one run, named for the calling thread. A file left under that name by an
// earlier run is deleted at once, and the file is deleted again when the run leaves its scope by
// any way, an exception included: the core writes it, but the run owns it.
class RunStatusFile {
public:
    RunStatusFile(System& system, std::string_view stem);
    RunStatusFile(const RunStatusFile&) = delete;
    RunStatusFile& operator=(const RunStatusFile&) = delete;
    ~RunStatusFile();

    const OsPath& path() const { return path_; }

private:
    System& system_;
    OsPath path_;
};

}  // namespace harrow
