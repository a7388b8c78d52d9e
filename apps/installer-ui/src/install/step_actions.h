#pragma once

#include "install/executor.h"

namespace harrow::install {

// One step forward. `payload` gives the bytes of a staged file; `list_text` is the new list.
FsResult<void> do_step(FileSystem& fs, const Places& places, const Step& step, const Payload& payload,
                       std::string_view list_text);

// One step undone, from what the disk shows: a step that never ran, or whose effect is gone
// already, is left as it is, so undoing can be repeated after a crash in the middle of it.
FsResult<void> undo_step(FileSystem& fs, const Places& places, const Step& step);

}  // namespace harrow::install
