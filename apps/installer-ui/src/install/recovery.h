#pragma once

#include "install/executor.h"

namespace harrow::install {

// What the next run does before anything else: a change that the journal shows was cut short is
// finished (committed) or undone, from the journal alone, and the journal goes with it. Nothing
// when there is no journal. Stuck, touching nothing, when the journal cannot be trusted.
Report recover(FileSystem& fs, const Places& places);

}  // namespace harrow::install
