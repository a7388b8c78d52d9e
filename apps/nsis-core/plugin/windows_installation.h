#pragma once

#include <string_view>

#include "engine/installation_trust.h"

namespace harrow::plugin {

// What `directory` shows of an installation, read without changing anything: its list, whether an
// update of it was cut short (the swap's own record in the previous folder), and, with
// `check_files`, every listed file against its listed size and SHA-256 (the first that differs
// ends the check).
InstallationEvidence installation_evidence(std::string_view directory, bool check_files);

}  // namespace harrow::plugin
