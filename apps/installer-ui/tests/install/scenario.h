#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/installed_files.h"
#include "install/plan.h"
#include "model_file_system.h"

namespace harrow::install::test {

struct FileSpec {
    std::string path;
    std::string content;
    bool read_only = false;
};
using Version = std::vector<FileSpec>;

// The installation directory on volume 0; volume 1 is another drive that links lead to.
inline const std::string kDirectory = "Apps\\Harrow";
inline const std::string kDataParent = "Users\\me\\AppData\\Local";
inline const std::string kDataName = "Harrow Launcher";

FileList list_of(const Version& version);
IncomingList incoming_of(const Version& version);
std::string list_text_of(const Version& version);

}  // namespace harrow::install::test
